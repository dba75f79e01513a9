#pragma once
// The picture object that VideoShow's Picture hands out: a bitmap picture that owns its
// image. Its dispatch members follow the automation picture: Handle (0), Type (3, always
// 1 = bitmap), Width (4) and Height (5) in HIMETRIC units (0.01 mm at 96 pixels per inch).
// C++ code inside the library reaches the image through QueryInterface(BitmapPicture::kIid).
//
// Thread: the thread that created it.

#include <atomic>

#include <QImage>

#include "com/dispatch.h"
#include "com/member_table.h"

namespace video {

class BitmapPicture : public com::IDispatch {
 public:
  static constexpr com::Guid kIid = com::MakeGuid("{0C3E8B52-7F41-4D7A-9B1E-2A6F5D3C8E10}");
  static constexpr int16_t kTypeBitmap = 1;

  // A new picture with one reference.
  static com::Ptr<com::IDispatch> Create(QImage image);

  const QImage& image() const { return image_; }

  // Dispatch members.
  std::intptr_t Handle();  // the bitmap's handle: nonzero and unique while the picture lives
  int16_t Type() { return kTypeBitmap; }
  int32_t Width();   // HIMETRIC
  int32_t Height();  // HIMETRIC

  // IUnknown, IDispatch
  com::HResult QueryInterface(const com::Guid& iid, void** out) override;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  com::DispId GetIDsOfNames(std::string_view name) override;
  com::HResult Invoke(com::DispId id, com::InvokeKind kind, std::span<const com::Variant> args,
                      com::Variant* result, com::ErrorInfo* error) override;
  const com::TypeDescription& GetTypeInfo() override;

 private:
  explicit BitmapPicture(QImage image) : image_(std::move(image)) {}
  virtual ~BitmapPicture() = default;
  static const com::MemberTable<BitmapPicture>& Members();

  std::atomic<uint32_t> refs_{0};
  QImage image_;
};

}  // namespace video
