#pragma once
// A menu bar that wraps its menus onto further rows when the window is too narrow for one,
// as the menu bars of the original system did, instead of hiding menus behind an extension
// button. Each menu is a flat button: Alt and its mnemonic letter open it, and Left and Right
// in an open menu move to the neighbouring menu. A window sets it with setMenuWidget.
//
// Thread: the GUI thread.

#include <vector>

#include <QWidget>

class QMenu;
class QToolButton;

namespace apps {

class WrappingMenuBar : public QWidget {
 public:
  explicit WrappingMenuBar(QWidget* parent = nullptr);

  // A new menu at the end; its menuAction carries the enabled state, the caption and the
  // visibility that its button shows.
  QMenu* addMenu(const QString& title);
  // The button that opens `menu` (for tests and keyboard handling).
  QToolButton* ButtonOf(const QMenu* menu) const;
  // How many rows the menus take at the bar's width.
  int Rows() const { return rows_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Places the visible buttons in rows `width` wide; returns the height they take.
  int Place(int width, bool move);
  int PlaceConst(int width) const {
    return const_cast<WrappingMenuBar*>(this)->Place(width, false);
  }

  std::vector<QMenu*> menus_;
  std::vector<QToolButton*> buttons_;
  int rows_ = 1;
};

}  // namespace apps
