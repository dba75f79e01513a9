#include "frame/about_box.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace video {

namespace {

// Dialog units of an 8-point sans font: about 1.5 pixels across and 1.625 down.
QRect Dlu(int x, int y, int w, int h) {
  // Integer division rounds down: the button's 153, 7, 32, 14 become 229, 11, 48, 22 pixels.
  return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QPixmap MakerPicture() {
  QPixmap pm(28, 27);
  pm.fill(QColor(0, 0, 128));
  QPainter p(&pm);
  p.setPen(QColor(255, 255, 0));
  p.setBrush(QColor(255, 255, 0));
  p.drawEllipse(6, 5, 16, 16);
  p.setPen(QColor(0, 0, 128));
  p.drawLine(10, 13, 18, 13);
  return pm;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("Vurud.Ivi 1.0.0.3");
  QFont font("MS Sans Serif", 8);
  setFont(font);
  setFixedSize(Dlu(0, 0, 192, 47).size());

  auto* picture = new QLabel(this);
  picture->setObjectName("AboutPicture");
  picture->setPixmap(MakerPicture());
  picture->setGeometry(QRect(Dlu(7, 7, 0, 0).topLeft(), QSize(28, 27)));

  auto* notice = new QLabel(this);
  notice->setObjectName("AboutNotice");
  notice->setText(
      "VideoLib Controls Version 1.0\nLive video over IP networks\n"
      "Copyright (C) Vurud.Ivi\nAll rights reserved.");
  notice->setGeometry(Dlu(33, 7, 120, 33));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("AboutOk");
  ok->setDefault(true);
  ok->setGeometry(Dlu(153, 7, 32, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::Show() {
  // With no active window the parent is null and the dialog stands alone.
  AboutBox box(QApplication::activeWindow());
  box.exec();
}

}  // namespace video
