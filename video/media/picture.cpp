#include "media/picture.h"

#include <cmath>

namespace video {
namespace {

// Pixels at 96 per inch in units of 0.01 mm.
int32_t Himetric(int pixels) {
  return int32_t(std::lround(pixels * 2540.0 / 96.0));
}

}  // namespace

com::Ptr<com::IDispatch> CPicture::Create(QImage image) {
  return com::Ptr<com::IDispatch>(new CPicture(std::move(image)));
}

std::intptr_t CPicture::Handle() {
  return reinterpret_cast<std::intptr_t>(&image_);
}
int32_t CPicture::Width() {
  return Himetric(image_.width());
}
int32_t CPicture::Height() {
  return Himetric(image_.height());
}

const com::MemberTable<CPicture>& CPicture::Members() {
  using M = com::Members<CPicture>;
  static const com::MemberTable<CPicture> table(
      "Picture", kIid, "Picture",
      {M::Get<&CPicture::Handle>(0, "Handle", com::kReadOnly),
       M::Get<&CPicture::Type>(3, "Type", com::kReadOnly),
       M::Get<&CPicture::Width>(4, "Width", com::kReadOnly),
       M::Get<&CPicture::Height>(5, "Height", com::kReadOnly)});
  return table;
}

com::HResult CPicture::QueryInterface(const com::Guid& iid, void** out) {
  if (!out) return com::kPointer;
  // All three ids yield the IDispatch pointer, so a caller that asked for kIid must cast from that
  // base.
  if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == kIid) {
    *out = static_cast<com::IDispatch*>(this);
    AddRef();
    return com::kOk;
  }
  *out = nullptr;
  return com::kNoInterface;
}

uint32_t CPicture::Release() {
  // The count is kept in a local because the member is gone after the delete.
  const uint32_t n = --refs_;
  if (n == 0) delete this;
  return n;
}

com::DispId CPicture::GetIDsOfNames(std::string_view name) {
  return Members().description().IdOf(name);
}

com::HResult CPicture::Invoke(com::DispId id, com::InvokeKind kind,
                              std::span<const com::Variant> args, com::Variant* result,
                              com::ErrorInfo* error) {
  return Members().Invoke(*this, id, kind, args, result, error);
}

const com::TypeDescription& CPicture::GetTypeInfo() {
  return Members().description();
}

}  // namespace video
