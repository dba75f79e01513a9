#pragma once
// A sender main window on the test stand-ins of the controls.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "sender/main_window.h"
#include "video/bitmap_info_header.h"

class SenderFixture : public ::testing::Test {
 protected:
  // The window made with these camera names; Load on command port 2000 of the fake.
  void MakeWindow(std::vector<std::string> devices = {}) {
    devices_ = std::move(devices);
    window_ = std::make_unique<sender::MainWindow>(
        [this](std::string_view prog_id) -> com::Ptr<com::IUnknown> {
          if (prog_id == video::kProgIdVideoCapture) {
            auto c = fakes::Make<fakes::FakeVideoCapture>();
            c->devices = devices_;
            return com::Ptr<com::IUnknown>(static_cast<video::_DVideoCapture*>(c.get()));
          }
          if (prog_id == video::kProgIdCodec) {
            auto c = fakes::Make<fakes::FakeCodec>();
            c->no_encoder = no_encoder_;
            return Up<video::_DCodec>(c);
          }
          if (prog_id == video::kProgIdFrameControl)
            return Up<video::_DFrameControl>(fakes::Make<fakes::FakeFrameControl>());
          if (prog_id == video::kProgIdCommand) {
            auto c = fakes::Make<fakes::FakeCommand>();
            c->fail_listen = port_taken_;
            return Up<video::_DCommand>(c);
          }
          if (prog_id == video::kProgIdConstantRate) {
            auto r = fakes::Make<fakes::FakeConstantRate>();
            rates_.push_back(r);
            return Up<video::_DConstantRate>(r);
          }
          if (prog_id == video::kProgIdVideoShow) {
            auto s = fakes::Make<fakes::FakeVideoShow>();
            shows_.push_back(s);
            return Up<video::_DVideoShow>(s);
          }
          return nullptr;
        },
        dialogs_);
    load_error_ = base::MessageOf(window_->logic().Load(2000));
    load_ok_ = load_error_.empty();
  }

  template <class I, class C>
  static com::Ptr<com::IUnknown> Up(const com::Ptr<C>& c) {
    // Goes through the interface I, so the result is the IUnknown that belongs to that interface.
    return com::Ptr<com::IUnknown>(static_cast<I*>(c.get()));
  }

  fakes::FakeVideoCapture& Capture() {
    return *static_cast<fakes::FakeVideoCapture*>(window_->logic().controls().capture.get());
  }
  fakes::FakeCodec& Encoder() {
    return *static_cast<fakes::FakeCodec*>(window_->logic().controls().encoder.get());
  }
  fakes::FakeCodec& Decoder() {
    return *static_cast<fakes::FakeCodec*>(window_->logic().controls().decoder.get());
  }
  fakes::FakeCommand& Command() {
    return *static_cast<fakes::FakeCommand*>(window_->logic().controls().command.get());
  }
  fakes::FakeConstantRate& Rate(int16_t i) {
    return *static_cast<fakes::FakeConstantRate*>(window_->ConstantRate1(i).get());
  }

  template <class T = QAction>
  T* Find(const char* name) {
    T* w = window_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }

  // One uncompressed frame of 100 bytes from the capture control.
  void Frame() {
    // The header describes 4 by 4 pixels of 24 bits, which is 48 bytes, but the length passed on
    // is that of the buffer, 100. The expected sizes in the status line start from this 100.
    static video::BitmapInfoHeader header{40, 4, 4, 1, 24, 0, 48};
    static uint8_t data[100];
    Capture().RaiseFrame(reinterpret_cast<std::intptr_t>(&header),
                         reinterpret_cast<std::intptr_t>(data), sizeof data);
  }
  void ProcessEvents() {
    // Handling one event may post another, so a single round might not be enough.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  std::vector<std::string> devices_;
  bool port_taken_ = false;
  std::set<std::string> no_encoder_;  // codes no Codec control of the window opens
  ScriptedUserDialogs dialogs_;
  std::vector<com::Ptr<fakes::FakeConstantRate>> rates_;
  std::vector<com::Ptr<fakes::FakeVideoShow>> shows_;
  std::unique_ptr<sender::MainWindow> window_;
  bool load_ok_ = false;
  std::string load_error_;
};
