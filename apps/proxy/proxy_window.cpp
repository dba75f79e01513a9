#include "proxy/proxy_window.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include "common/lenient_number.h"
#include "common/twips.h"
#include "common/wrapping_menu_bar.h"
#include "host/control_host.h"
#include "proxy/proxy_options.h"
#include "video/video_lib.h"

namespace proxy {

namespace {

using apps::Twips;
using apps::TwipsRect;

constexpr int kDesignWidth = Twips(2800), kDesignHeight = Twips(2400);

// The room a widget's text needs. A field needs its text, not the twenty characters its own
// size hint asks for.
QSize Needed(const QWidget* w) {
  const auto* edit = qobject_cast<const QLineEdit*>(w);
  if (!edit) return w->sizeHint();
  QStyleOptionFrame opt;
  opt.initFrom(edit);
  opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
  const QFontMetrics fm = edit->fontMetrics();
  const QSize text(fm.horizontalAdvance(edit->text()) + 2 * 2, std::max(fm.height(), 14) + 2);
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, edit);
}

// The design was drawn for the system font of its time. In a larger font the whole form
// grows, each axis by the factor its most crowded widget needs, so every text has its room
// and the fields keep their places to one another; the design stays the least size.
void FitDesignToFont(QWidget* form, const std::vector<QWidget*>& placed) {
  double fx = 1, fy = 1;
  for (const QWidget* w : placed) {
    const QSize need = Needed(w);
    fx = std::max(fx, double(need.width()) / w->width());
    fy = std::max(fy, double(need.height()) / w->height());
  }
  QRect used;
  for (QWidget* w : placed) {
    const QRect g = w->geometry();
    w->setGeometry(QRect(QPoint(int(g.left() * fx), int(g.top() * fy)),
                         QPoint(int(std::ceil((g.right() + 1) * fx)) - 1,
                                int(std::ceil((g.bottom() + 1) * fy)) - 1)));
    used |= w->geometry();
  }
  // Anything placed beyond the design (below it, say) stays inside the form.
  form->setFixedSize(std::max(int(std::ceil(kDesignWidth * fx)), used.right() + 1),
                     std::max(int(std::ceil(kDesignHeight * fy)), used.bottom() + 1));
}

// One widget of the form: its design name and place.
struct PlacedWidget {
  QWidget* widget;
  const char* name;
  QRect geometry;
};

void Place(QWidget* form, const PlacedWidget& p) {
  p.widget->setParent(form);
  p.widget->setObjectName(p.name);
  p.widget->setGeometry(p.geometry);
}

}  // namespace

ProxyControls ProxyWindow::CreateControls() {
  ProxyControls c;
  c.receiver = host::CreateControl<video::_DConstantRate>(video::kProgIdConstantRate);
  c.frame_control = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
  c.command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
  c.make_command = [] { return host::CreateControl<video::_DCommand>(video::kProgIdCommand); };
  c.make_codec = [] { return host::CreateControl<video::_DCodec>(video::kProgIdCodec); };
  return c;
}

com::Ptr<video::_DConstantRate> ProxyWindow::CreateConstantRate() {
  return host::CreateControl<video::_DConstantRate>(video::kProgIdConstantRate);
}

ProxyWindow::ProxyWindow(ProxyControls controls, apps::UserDialogs& dialogs, RateFactory make_rate)
    : QMainWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      controls_(std::move(controls)),
      dialogs_(dialogs),
      make_rate_(std::move(make_rate)) {
  setObjectName("Main");
  setWindowTitle(QString::fromUtf8(kProxyCaption));
  setWindowIcon(QIcon(QStringLiteral(":/proxy/proxy.png")));

  QWidget* form = BuildForm();
  apps::WrappingMenuBar* bar = BuildMenus();
  StartLogic();
  // A fixed dialog border: the form's width, with as many rows of menus as that width needs.
  setFixedSize(form->width(), form->height() + bar->heightForWidth(form->width()));

  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    logic_->Tick();
    ShowStatus();
  });
  timer->start(1000);
}

QWidget* ProxyWindow::BuildForm() {
  auto* form = new QWidget(this);
  setCentralWidget(form);
  const PlacedWidget design[] = {
      {label1_ = new QLabel(QStringLiteral("Rechner:")), "Label1", TwipsRect(120, 120, 1455, 255)},
      {t_rechner_ = new QLineEdit(QStringLiteral("localhost:2000")), "T_Rechner",
       TwipsRect(120, 360, 2535, 285)},
      {label2_ = new QLabel(QStringLiteral("Datenrate:")), "Label2",
       TwipsRect(120, 720, 1455, 255)},
      {t_datenrate_ = new QLineEdit(QStringLiteral("300000")), "T_Datenrate",
       TwipsRect(120, 960, 1335, 285)},
      {option_udp_ = new QRadioButton(QStringLiteral("UDP / IP")), "OptionUDP",
       TwipsRect(1680, 780, 975, 255)},
      {option_tcp_ = new QRadioButton(QStringLiteral("TCP / IP")), "OptionTCP",
       TwipsRect(1680, 1005, 975, 255)},
      {c_start_ = new QPushButton(QStringLiteral("&Start")), "C_Start",
       TwipsRect(120, 1800, 1215, 495)},
      {c_stop_ = new QPushButton(QStringLiteral("Stop")), "C_Stop",
       TwipsRect(1440, 1800, 1215, 495)},
  };
  std::vector<QWidget*> placed;
  for (const PlacedWidget& p : design) {
    Place(form, p);
    placed.push_back(p.widget);
  }
  option_udp_->setChecked(true);
  c_stop_->setEnabled(false);
  connect(c_start_, &QPushButton::clicked, this, [this] { ClickStart(); });
  connect(c_stop_, &QPushButton::clicked, this, [this] { ClickStop(); });
  FitDesignToFont(form, placed);
  AddStatusLine(form);
  return form;
}

// The relay's state and receivers on one line, the upstream figure on the next, as --stats
// prints them: below the design, across it, as wide as its longest text needs.
void ProxyWindow::AddStatusLine(QWidget* form) {
  statuszeile_ = new QLabel(QStringLiteral("Gestoppt"));
  statuszeile_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  const QFontMetrics metrics = statuszeile_->fontMetrics();
  const int frame = 2 * statuszeile_->frameWidth() + 2 * metrics.averageCharWidth();
  const int width = std::max(
      {form->width(),
       metrics.horizontalAdvance(QString::fromUtf8("Gestartet, 32767 Empfänger")) + frame,
       metrics.horizontalAdvance(QStringLiteral("Quelle: keine Daten seit 99999 s")) + frame});
  const int height = 2 * metrics.lineSpacing() + 2 * statuszeile_->frameWidth() + 2;
  Place(form, {statuszeile_, "Statuszeile", QRect(0, form->height(), width, height)});
  form->setFixedSize(width, form->height() + height);
}

apps::WrappingMenuBar* ProxyWindow::BuildMenus() {
  // Menus wrap to a second row when the window is too narrow for one, as the original's did.
  auto* bar = new apps::WrappingMenuBar(this);
  setMenuWidget(bar);
  QMenu* menu_datei = bar->addMenu(QStringLiteral("&Datei"));
  menu_datei->setObjectName("menu_datei");
  QAction* menu_schliessen = menu_datei->addAction(QString::fromUtf8("&Schließen"));
  menu_schliessen->setObjectName(QString::fromUtf8("menu_schließen"));
  connect(menu_schliessen, &QAction::triggered, this, &QWidget::close);
  QMenu* menu_optionen = bar->addMenu(QStringLiteral("&Optionen"));
  menu_optionen->setObjectName("menu_optionen");
  menu_quittung_ = menu_optionen->addAction(QStringLiteral("bei UDP Quittungen erforderlich"));
  menu_quittung_->setObjectName("menu_quittung");
  menu_quittung_->setCheckable(true);
  menu_quittung_->setChecked(true);
  connect(menu_quittung_, &QAction::triggered, this, [this] {
    logic_->ToggleQuittung();
    menu_quittung_->setChecked(logic_->quittung());
  });
  // Off until chosen (or --http): a port of its own that browsers anywhere may reach.
  menu_http_ = menu_optionen->addAction(QStringLiteral("Im Browser zeigen (HTTP)..."));
  menu_http_->setObjectName("menu_http");
  menu_http_->setCheckable(true);
  connect(menu_http_, &QAction::triggered, this, [this] { MenuHttp(); });
  QMenu* menu_connections = bar->addMenu(QStringLiteral("Verbindungen"));
  menu_connections->setObjectName("menu_connections");
  menu_connections->setEnabled(false);
  menu_connections->menuAction()->setEnabled(false);
  SetUpConnectionMenu(menu_connections, [this](int16_t index) { logic_->MenuConnection(index); });
  CreateMenuConnection(0);
  SetMenuConnectionCaption(0, "VERBINDUNG");
  SetMenuConnectionVisible(0, true);
  return bar;
}

void ProxyWindow::StartLogic() {
  rates_.emplace(0, MakeElement(0));
  logic_ = std::make_unique<ProxyLogic>(controls_, *this, dialogs_);
  logic_->on_relayed = [this](std::intptr_t bmph, std::intptr_t data, int32_t size) {
    if (http_view_) http_view_->OnFrame(bmph, data, size);
    if (publisher_) publisher_->OnFrame(bmph, data, size);
  };

  receiver_sink_.logic = logic_.get();
  frame_sink_.logic = logic_.get();
  command_sink_.logic = logic_.get();
  command_sink_.command = controls_.command.get();
  connections_.push_back(host::Connect(controls_.receiver, &receiver_sink_));
  connections_.push_back(host::Connect(controls_.frame_control, &frame_sink_));
  connections_.push_back(host::Connect(controls_.command, &command_sink_));
}

void ProxyWindow::ShowStatus() {
  statuszeile_->setText(QString::fromStdString(ProxyStatusText(*logic_)));
}

ProxyWindow::~ProxyWindow() {
  publisher_.reset();
  http_view_.reset();
  connections_.clear();
  logic_.reset();
  released_.clear();
  rates_.clear();
}

// The sink lives on the heap, so the address given to host::Connect stays valid when the element
// is moved into rates_ or released_. The handler captures the index and not the element for the
// same reason.
ProxyWindow::RateElement ProxyWindow::MakeElement(int16_t index) {
  RateElement e;
  e.sink = std::make_unique<DisconnectSink>();
  // The proxy removes a receiver whose connection broke, as the sender does.
  e.sink->on_disconnect = [this, index] { logic_->OnDisconnect(index); };
  e.rate = make_rate_();
  e.connection = host::Connect(e.rate, e.sink.get());
  return e;
}

// The two radio buttons share a parent and so exclude each other: checking one clears the other.
void ProxyWindow::SetFields(const RelayFields& fields) {
  t_rechner_->setText(QString::fromStdString(fields.rechner));
  t_datenrate_->setText(QString::fromStdString(fields.datenrate));
  (fields.tcp ? option_tcp_ : option_udp_)->setChecked(true);
}

RelayFields ProxyWindow::Fields() const {
  return {t_rechner_->text().toStdString(), t_datenrate_->text().toStdString(),
          option_tcp_->isChecked()};
}

// Also callable from code, so the button's enabled state serves as the "already started" test. If
// StartRelay returns false, the fields stay editable and the window still shows the stopped state.
void ProxyWindow::ClickStart() {
  if (!c_start_->isEnabled()) return;  // as a disabled button takes no click
  if (logic_->StartRelay(Fields())) ShowStarted(true);
}

void ProxyWindow::ClickStop() {
  if (!c_stop_->isEnabled()) return;
  logic_->StopRelay();
  ShowStarted(false);
}

base::Result<void> ProxyWindow::OpenHttpView(uint16_t port) {
  CloseHttpView();
  auto view = std::make_unique<HttpView>(*logic_, controls_.make_codec);
  if (base::Result<void> listening = view->Listen(port); !listening) return listening;
  http_view_ = std::move(view);
  menu_http_->setChecked(true);
  return {};
}

void ProxyWindow::CloseHttpView() {
  http_view_.reset();
  menu_http_->setChecked(false);
}

StreamPublisher& ProxyWindow::Publish(const std::string& url) {
  publisher_ = std::make_unique<StreamPublisher>(url, controls_.make_codec);
  logic_->SetPublishing(true);
  return *publisher_;
}

void ProxyWindow::MenuHttp() {
  if (http_view_) {
    CloseHttpView();
    return;
  }
  menu_http_->setChecked(false);
  const std::string text = dialogs_.InputBox("HTTP-Port:", kProxyCaption, "8080");
  if (text.empty()) return;  // cancelled
  const int64_t port = apps::LenientNumber(text);
  if (port < 1 || port > 65535) {
    dialogs_.MessageBox(apps::CommandServer::RangeError("Port", text), kProxyCaption);
    return;
  }
  if (const auto opened = OpenHttpView(uint16_t(port)); !opened)
    dialogs_.MessageBox(opened.error().message, kProxyCaption, apps::MsgButtons::kOk,
                        apps::MsgIcon::kCritical, 0);
}

void ProxyWindow::ShowStarted(bool started) {
  for (QWidget* w : std::initializer_list<QWidget*>{c_start_, t_rechner_, t_datenrate_, label1_,
                                                    label2_, option_udp_, option_tcp_})
    w->setEnabled(!started);
  c_stop_->setEnabled(started);
  ShowStatus();
}

// The logic is unloaded before the window closes, and on_closed comes last, so its receiver finds
// the relay already shut down.
void ProxyWindow::closeEvent(QCloseEvent* event) {
  logic_->Unload();
  QMainWindow::closeEvent(event);
  if (on_closed) on_closed();
}

// Null tells the caller that no element with this index exists.
com::Ptr<video::_DConstantRate> ProxyWindow::ConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  return it == rates_.end() ? nullptr : it->second.rate;
}

void ProxyWindow::CreateConstantRate1(int16_t index) {
  // Element 0 belongs to the constructor, and an existing element is kept, so a repeated call
  // changes nothing.
  if (index == 0 || rates_.count(index)) return;
  rates_.emplace(index, MakeElement(index));
}

void ProxyWindow::DestroyConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  if (index == 0 || it == rates_.end()) return;
  // The element may be raising Disconnect right now; it goes once that event has returned.
  released_.push_back(std::move(it->second));
  rates_.erase(it);
  // The timer fires from the event loop, after the current event handler has unwound. One run
  // frees whatever has gathered in released_; with this window as context it is dropped if the
  // window goes first, and the destructor then clears the list.
  QTimer::singleShot(0, this, [this] { released_.clear(); });
}

}  // namespace proxy
