#pragma once
// What the connection list reaches through its owning window: the control array
// ConstantRate1(i), the menu array menu_connection(i) under menu_connections, and the
// window's message boxes. Element 0 of both arrays lives as long as the window; the list
// creates and destroys the elements from 1 up through this interface.
//
// Thread: the program's user-interface thread.

#include <cstdint>
#include <string>

#include "com/com_ptr.h"
#include "video/constant_rate.h"

namespace apps {

class UserDialogs;

class VerbindungenForm {
 public:
  virtual ~VerbindungenForm() = default;

  // Element `index` of ConstantRate1; null when it does not exist.
  virtual com::Ptr<video::_DConstantRate> ConstantRate1(int16_t index) = 0;
  // Creates element `index` (1 and up); throws when the control cannot be made.
  virtual void CreateConstantRate1(int16_t index) = 0;
  // Destroys element `index` (1 and up). A control may be in the middle of raising an event,
  // so the window lets its last reference go only after the current event has returned.
  virtual void DestroyConstantRate1(int16_t index) = 0;

  virtual void CreateMenuConnection(int16_t index) = 0;
  virtual void DestroyMenuConnection(int16_t index) = 0;
  virtual void SetMenuConnectionVisible(int16_t index, bool visible) = 0;
  virtual void SetMenuConnectionCaption(int16_t index, const std::string& caption) = 0;
  virtual std::string MenuConnectionCaption(int16_t index) = 0;
  virtual void SetMenuConnectionsEnabled(bool enabled) = 0;

  virtual UserDialogs& Dialogs() = 0;
};

}  // namespace apps
