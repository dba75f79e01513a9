#pragma once
// SIGTERM and SIGINT close a program's main window as its close box does, so the window's
// own closing steps run (the proxy, for one, tells its source to stop).
//
// Thread: call once, on the GUI thread, before the event loop runs.

class QWidget;

namespace apps {

void CloseOnTerminateSignal(QWidget* window);

}  // namespace apps
