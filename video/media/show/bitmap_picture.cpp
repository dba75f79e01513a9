#include "media/show/bitmap_picture.h"

#include <cmath>

namespace video {
namespace {

// Pixels at 96 per inch in units of 0.01 mm.
int32_t Himetric(int pixels) {
  return int32_t(std::lround(pixels * 2540.0 / 96.0));
}

}  // namespace

com::Ptr<com::IDispatch> BitmapPicture::Create(QImage image) {
  return com::Ptr<com::IDispatch>(new BitmapPicture(std::move(image)));
}

std::intptr_t BitmapPicture::Handle() {
  return reinterpret_cast<std::intptr_t>(&image_);
}
int32_t BitmapPicture::Width() {
  return Himetric(image_.width());
}
int32_t BitmapPicture::Height() {
  return Himetric(image_.height());
}

const com::MemberTable<BitmapPicture>& BitmapPicture::Members() {
  using M = com::Members<BitmapPicture>;
  static const com::MemberTable<BitmapPicture> table(
      "Picture", kIid, "Picture",
      {M::Get<&BitmapPicture::Handle>(0, "Handle", com::kReadOnly),
       M::Get<&BitmapPicture::Type>(3, "Type", com::kReadOnly),
       M::Get<&BitmapPicture::Width>(4, "Width", com::kReadOnly),
       M::Get<&BitmapPicture::Height>(5, "Height", com::kReadOnly)});
  return table;
}

com::HResult BitmapPicture::QueryInterface(const com::Guid& iid, void** out) {
  if (!out) return com::kPointer;
  if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == kIid) {
    *out = static_cast<com::IDispatch*>(this);
    AddRef();
    return com::kOk;
  }
  *out = nullptr;
  return com::kNoInterface;
}

uint32_t BitmapPicture::Release() {
  const uint32_t n = --refs_;
  if (n == 0) delete this;
  return n;
}

com::DispId BitmapPicture::GetIDsOfNames(std::string_view name) {
  return Members().description().IdOf(name);
}

com::HResult BitmapPicture::Invoke(com::DispId id, com::InvokeKind kind,
                                   std::span<const com::Variant> args, com::Variant* result,
                                   com::ErrorInfo* error) {
  return Members().Invoke(*this, id, kind, args, result, error);
}

const com::TypeDescription& BitmapPicture::GetTypeInfo() {
  return Members().description();
}

}  // namespace video
