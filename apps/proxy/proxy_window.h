#pragma once
// The relay window Main ("Video-Proxy"): source, data rate and transport fields, "&Start" and
// "Stop", the menus Datei, Optionen and Verbindungen, and the invisible controls
// ConstantRateReceiver, FrameControl1, the array ConstantRate1 and Command1. The window is
// the connection list's form: it makes and destroys ConstantRate1(i) and menu_connection(i).
// Behaviour is in ProxyLogic.
//
// Thread: the GUI thread.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>

#include "common/qt_connection_menu.h"
#include "host/event_sink.h"
#include "proxy/http_view.h"
#include "proxy/proxy_logic.h"
#include "proxy/stream_publisher.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace apps {
class WrappingMenuBar;
}

namespace proxy {

// Makes one ConstantRate control (an element of ConstantRate1).
using RateFactory = std::function<com::Ptr<video::_DConstantRate>()>;

class ProxyWindow : public QMainWindow, public apps::QtConnectionMenu {
 public:
  // The controls by ProgID; throws host::HostError when a class is not registered.
  static ProxyControls CreateControls();
  static com::Ptr<video::_DConstantRate> CreateConstantRate();

  ProxyWindow(ProxyControls controls, apps::UserDialogs& dialogs,
              RateFactory make_rate = &ProxyWindow::CreateConstantRate);
  ~ProxyWindow() override;

  ProxyLogic& logic() { return *logic_; }
  // The fields "&Start" reads.
  void SetFields(const RelayFields& fields);
  RelayFields Fields() const;
  void ClickStart();
  void ClickStop();
  // The browser view on `port` (menu_http checked); or the text that says why not.
  base::Result<void> OpenHttpView(uint16_t port);
  void CloseHttpView();
  HttpView* http_view() { return http_view_.get(); }
  // Publishes the relayed stream to `url` from now on (--publish).
  StreamPublisher& Publish(const std::string& url);
  // Runs when the window has closed (the program ends then).
  std::function<void()> on_closed;

  // VerbindungenForm (the menu array is QtConnectionMenu's)
  com::Ptr<video::_DConstantRate> ConstantRate1(int16_t index) override;
  void CreateConstantRate1(int16_t index) override;
  void DestroyConstantRate1(int16_t index) override;
  apps::UserDialogs& Dialogs() override { return dialogs_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct DisconnectSink : host::EventSink<video::_DConstantRateEvents> {
    std::function<void()> on_disconnect;
    void Disconnect() override { on_disconnect(); }
  };
  // One element of ConstantRate1 with its Disconnect handler. The connection ends first.
  struct RateElement {
    std::unique_ptr<DisconnectSink> sink;
    com::Ptr<video::_DConstantRate> rate;
    host::EventConnection connection;
  };
  struct ReceiverSink : host::EventSink<video::_DConstantRateEvents> {
    ProxyLogic* logic = nullptr;
    void Receive(std::intptr_t data, int32_t size) override { logic->OnReceive(data, size); }
  };
  struct FrameSink : host::EventSink<video::_DFrameControlEvents> {
    ProxyLogic* logic = nullptr;
    void ReadyToSend(std::intptr_t data, int32_t size) override {
      logic->OnReadyToSend(data, size);
    }
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      logic->OnFrame(bmph, data, size);
    }
  };
  struct CommandSink : host::EventSink<video::_DCommandEvents> {
    ProxyLogic* logic = nullptr;
    video::_DCommand* command = nullptr;
    void OnCommand(const std::string& peer_name, const std::string& txt) override {
      command->SetAnswer(logic->OnCommand(peer_name, txt, command->PeerAddress()));
    }
  };

  // The parts of the window, built in this order by the constructor.
  QWidget* BuildForm();
  void AddStatusLine(QWidget* form);
  apps::WrappingMenuBar* BuildMenus();
  void StartLogic();  // the logic and its event sinks on the controls

  RateElement MakeElement(int16_t index);
  void ShowStarted(bool started);
  void MenuHttp();
  void ShowStatus();

  ProxyControls controls_;
  apps::UserDialogs& dialogs_;
  RateFactory make_rate_;
  std::map<int16_t, RateElement> rates_;
  // Elements removed while one of them may still be raising an event; released later.
  std::vector<RateElement> released_;
  std::unique_ptr<ProxyLogic> logic_;
  std::unique_ptr<HttpView> http_view_;  // before logic_ goes
  std::unique_ptr<StreamPublisher> publisher_;

  ReceiverSink receiver_sink_;
  FrameSink frame_sink_;
  CommandSink command_sink_;
  std::vector<host::EventConnection> connections_;

  QLabel* label1_;
  QLabel* label2_;
  QLineEdit* t_rechner_;
  QLineEdit* t_datenrate_;
  QRadioButton* option_udp_;
  QRadioButton* option_tcp_;
  QPushButton* c_start_;
  QPushButton* c_stop_;
  QAction* menu_quittung_;
  QAction* menu_http_;
  QLabel* statuszeile_;
};

}  // namespace proxy
