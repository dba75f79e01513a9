#pragma once
// The framework base of every control class. C is the implementation class, Disp its typed
// dispatch interface, Events its typed event interface. C provides:
//   static const com::MemberTable<C>& Members();        // the dispatch declaration
//   static const com::EventTable<Events>& EventsTable();
//   static constexpr bool kVisible;                      // visible at run time
//   struct Props { ... };  Props props_;                 // property values and defaults
//   void ResetDefaults();                                // props_ = {} and what else a reset does
// and implements Disp's typed members. Everything else — IUnknown, IDispatch by number and
// name, connection points, persistence, the stock BackColor, ambient properties — is here.
//
// Thread: apartment model. Every member is called, and every event raised, on the thread that
// created the control; debug builds assert it.

#include <atomic>
#include <cassert>
#include <thread>

#include "com/connection_point.h"
#include "com/control.h"
#include "com/member_table.h"
#include "com/server_module.h"

namespace com {

// The saved control version 1.0.
inline constexpr int32_t kSavedVersion = 0x00010000;
// COLOR_BTNFACE, the background when no container supplies one.
inline constexpr Color kDefaultBackColor{0x8000000F};

template <class C, class Disp, class Events>
class ControlBase : public Disp, public IControl, public IConnectionPointContainer {
 public:
  ControlBase() : owner_(std::this_thread::get_id()) { ServerModule::Instance().ObjectCreated(); }
  virtual ~ControlBase() { ServerModule::Instance().ObjectDestroyed(); }
  ControlBase(const ControlBase&) = delete;
  ControlBase& operator=(const ControlBase&) = delete;

  // IUnknown
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (!out) return kPointer;
    if (iid == IUnknown::kIid || iid == IDispatch::kIid || iid == Disp::kIid) {
      *out = static_cast<Disp*>(this);
    } else if (iid == IControl::kIid) {
      *out = static_cast<IControl*>(this);
    } else if (iid == IConnectionPointContainer::kIid) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else {
      *out = nullptr;
      return kNoInterface;
    }
    AddRef();
    return kOk;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // IDispatch
  DispId GetIDsOfNames(std::string_view name) override {
    return C::Members().description().IdOf(name);
  }
  HResult Invoke(DispId id, InvokeKind kind, std::span<const Variant> args, Variant* result,
                 ErrorInfo* error) override {
    AssertOwnerThread();
    return C::Members().Invoke(self(), id, kind, args, result, error);
  }
  const TypeDescription& GetTypeInfo() override { return C::Members().description(); }

  // IConnectionPointContainer
  HResult Advise(const Guid& events_iid, IUnknown* sink, uint32_t* cookie) override {
    if (events_iid != Events::kIid) return kNoInterface;
    return events_.Advise(sink, cookie);
  }
  HResult Unadvise(const Guid& events_iid, uint32_t cookie) override {
    if (events_iid != Events::kIid) return kNoInterface;
    return events_.Unadvise(cookie);
  }

  // IControl
  void SetClientSite(IClientSite* site) override {
    site_ = Ptr<IClientSite>(site);
    // The stock BackColor defaults to the container's background until it is set or loaded.
    if (back_color_is_ambient_ && site_) back_color_ = site_->AmbientBackColor();
    AmbientPropertyChanged();
  }
  QWidget* Activate(QWidget* parent) override { return nullptr; }
  void AmbientPropertyChanged() override {}
  bool VisibleAtRunTime() override { return C::kVisible; }
  void DrawDesign(QPainter& painter, const QRect& bounds) override {
    DrawPlainDesign(painter, bounds);
  }

  void InitNew() override {
    self().ResetDefaults();  // every property to its Props{} value, saved ones included
    back_color_ = AmbientBackColor();
    back_color_is_ambient_ = true;
    modified_ = false;
  }
  void Load(const PropertyBag& bag) override {
    for (const auto& m : C::Members().members())
      if (m.write_field) m.write_field(self(), bag.Read(m.saved_name).value_or(m.saved_default));
    if (auto w = bag.Read("_ExtentX")) extent_width_ = w->ToI4();
    if (auto h = bag.Read("_ExtentY")) extent_height_ = h->ToI4();
    if (C::kVisible) {
      auto color = bag.Read("BackColor");
      back_color_ = color ? color->ToColor() : AmbientBackColor();
      back_color_is_ambient_ = !color;
    }
    modified_ = false;
  }
  void Save(PropertyBag& bag) override {
    bag.Write("_Version", kSavedVersion);
    bag.Write("_ExtentX", extent_width_);
    bag.Write("_ExtentY", extent_height_);
    for (const auto& m : C::Members().members())
      if (m.read_field) bag.Write(m.saved_name, m.read_field(self()));
    if (C::kVisible) bag.Write("BackColor", back_color_);
    modified_ = false;
  }
  void LoadStream(std::span<const uint8_t> bytes) override { Load(PropertyBag::FromStream(bytes)); }
  std::vector<uint8_t> SaveStream() override {
    PropertyBag bag;
    Save(bag);
    return bag.ToStream();
  }
  bool IsModified() override { return modified_; }

  int ExtentWidth() override { return extent_width_; }
  int ExtentHeight() override { return extent_height_; }
  void SetExtent(int width, int height) override {
    extent_width_ = width;
    extent_height_ = height;
  }

 protected:
  C& self() { return static_cast<C&>(*this); }

  // Delivers event Fn to every sink before returning.
  template <auto Fn, class... A>
  void Raise(const A&... args) {
    AssertOwnerThread();
    events_.template Raise<Fn>(C::EventsTable(), args...);
  }
  bool HasSinks() const { return !events_.empty(); }

  void SetModified() { modified_ = true; }
  IClientSite* site() const { return site_.get(); }
  // Run mode unless a container says it is designing.
  bool UserMode() const { return site_ ? site_->AmbientUserMode() : true; }
  Color AmbientBackColor() const { return site_ ? site_->AmbientBackColor() : kDefaultBackColor; }

  // The stock BackColor of visible controls.
  Color StockBackColor() const { return back_color_; }
  void SetStockBackColor(Color c) {
    back_color_ = c;
    back_color_is_ambient_ = false;
    SetModified();
  }

  std::thread::id owner_thread() const { return owner_; }
  void AssertOwnerThread() const { assert(std::this_thread::get_id() == owner_); }

  int extent_width_ = 100;
  int extent_height_ = 50;

 private:
  std::atomic<uint32_t> refs_{0};
  std::thread::id owner_;
  ConnectionPoint<Events> events_;
  Ptr<IClientSite> site_;
  Color back_color_ = kDefaultBackColor;
  bool back_color_is_ambient_ = true;
  bool modified_ = false;
};

// Makes a new instance with one reference, as ClassInfo::create wants it.
template <class C>
IUnknown* CreateInstance() {
  C* obj = new C();
  static_cast<IControl*>(obj)->AddRef();
  return static_cast<IControl*>(obj);
}

}  // namespace com
