// Registration of libvideo.so: the type library VideoLib with UdpTcp, and all six classes
// with all the entries of a control class.
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "host/control_host.h"
#include "host/control_site.h"
#include "registry/registry.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "video/video_lib.h"
#include "video/video_show.h"

namespace {

constexpr auto kClasses = reg::Hive::kClassesRoot;

// What the registry should say about one class: the bitmap number ends the ToolboxBitmap32 entry,
// and visible selects one of two MiscStatus values.
struct ControlClass {
  const char* coclass;
  com::Guid clsid;
  const char* prog_id;
  int bitmap;
  bool visible;
};

// May name classes that the library does not hold. The tests below find that out for themselves
// and do not rely on this list.
const ControlClass kControls[] = {
    {"VideoCapture", video::kClsidVideoCapture, video::kProgIdVideoCapture, 1, true},
    {"VideoShow", video::kClsidVideoShow, video::kProgIdVideoShow, 2, true},
    {"FrameControl", video::kClsidFrameControl, video::kProgIdFrameControl, 3, false},
    {"ConstantRate", video::kClsidConstantRate, video::kProgIdConstantRate, 4, false},
    {"Codec", video::kClsidCodec, video::kProgIdCodec, 5, false},
    {"Command", video::kClsidCommand, video::kProgIdCommand, 209, false},
};

// Asks for the directory on every call, so it has to run while the test's temporary root is in
// place and after registration. A missing file gives an empty string, which the searches then
// report.
std::string TypeLibraryText() {
  std::ifstream in(sysroot::SystemRoot::SystemDir() / "VideoLib.tlb");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VideoLibraryTest, RegistersTheTypeLibraryAndEveryClassItHolds) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(VIDEO_LIBRARY, true), com::kOk);
  reg::Registry r;
  const std::string lib = std::filesystem::absolute(VIDEO_LIBRARY).string();
  const std::string libid = video::kLibId.ToString();
  EXPECT_TRUE(r.GetString(kClasses, "TypeLib\\" + libid + "\\1.0", ""));
  const std::string tlb = TypeLibraryText();
  EXPECT_NE(tlb.find("library VideoLib"), std::string::npos);
  EXPECT_NE(tlb.find("version(1.0), lcid(0)"), std::string::npos);
  EXPECT_NE(tlb.find("typedef enum UdpTcp {\n    UPD = 0,\n    TCP = 1,"), std::string::npos)
      << tlb;

  for (const auto& c : kControls) {
    const std::string key = "CLSID\\" + c.clsid.ToString();
    SCOPED_TRACE(c.coclass);
    EXPECT_NE(tlb.find(std::string("coclass ") + c.coclass + " "), std::string::npos);
    const std::string name = std::string(c.coclass) + " Control";
    EXPECT_EQ(r.GetString(kClasses, key, ""), name);
    EXPECT_EQ(r.GetString(kClasses, key + "\\ProgID", ""), c.prog_id);
    EXPECT_EQ(r.GetString(kClasses, std::string(c.prog_id) + "\\CLSID", ""), c.clsid.ToString());
    EXPECT_EQ(r.GetString(kClasses, key + "\\InprocServer32", ""), lib);
    EXPECT_EQ(r.GetString(kClasses, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(r.GetString(kClasses, key + "\\ToolboxBitmap32", ""),
              lib + ", " + std::to_string(c.bitmap));
    EXPECT_EQ(r.GetString(kClasses, key + "\\MiscStatus\\1", ""),
              std::to_string(c.visible ? 0x20191 : 0x20491));
    EXPECT_TRUE(r.KeyExists(kClasses, key + "\\Control"));
    EXPECT_FALSE(r.KeyExists(kClasses, key + "\\Insertable"));
    EXPECT_EQ(r.GetString(kClasses, key + "\\TypeLib", ""), libid);
    EXPECT_EQ(r.GetString(kClasses, key + "\\Version", ""), "1.0");
    EXPECT_NE(tlb.find("helpstring(\"Dispatch interface for " + name + "\")"), std::string::npos);
    EXPECT_NE(tlb.find("helpstring(\"Event interface for " + name + "\")"), std::string::npos);
    // Every control is made by ProgID and by class id and answers AboutBox at the standard
    // number.
    for (const std::string& name : {std::string(c.prog_id), c.clsid.ToString()}) {
      auto control = host::CreateControl<com::IDispatch>(name);
      ASSERT_TRUE(control) << name;
      EXPECT_EQ(control->GetIDsOfNames("AboutBox"), com::kDispIdAboutBox);
    }
  }
  EXPECT_EQ(host::RegisterServer(VIDEO_LIBRARY, false), com::kOk);
  EXPECT_FALSE(r.KeyExists(kClasses, "TypeLib\\" + libid));
}

TEST(VideoLibraryTest, StockBackColorDefaultsToTheContainersBackground) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(VIDEO_LIBRARY, true), com::kOk);
  QWidget form;
  // Works on a copy of the palette; the form takes on the changed colour with setPalette.
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  form.setPalette(palette);

  auto show = host::CreateControl<video::_DVideoShow>(video::kProgIdVideoShow);
  // Places the control on the form. No colour has been set on it yet, so it has to answer with the
  // form's.
  host::ControlSite site(show, &form);
  // A Color keeps red in its lowest byte: red 10, green 20 and blue 30 become 0x0A, 0x14 and 0x1E,
  // read from the right.
  EXPECT_EQ(show->BackColor(), com::Color{0x001E140A});

  // A colour of its own stays when the control moves to another container.
  show->SetBackColor(com::Color{0x000000FF});
  QWidget other;
  host::ControlSite second(show, &other);
  EXPECT_EQ(show->BackColor(), com::Color{0x000000FF});
  // Saving must write the control's own colour and not the background of the container it sits in
  // now.
  com::PropertyBag bag;
  show.As<com::IControl>()->Save(bag);
  EXPECT_EQ(bag.Read("BackColor")->ToColor(), com::Color{0x000000FF});
}

TEST(VideoLibraryTest, EveryControlShowsTheSameAboutBox) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(VIDEO_LIBRARY, true), com::kOk);
  int shown = 0;
  for (const auto& c : kControls) {
    com::Ptr<com::IDispatch> control;
    try {
      // Throws for a class that is not registered, and the loop then moves on to the next one.
      control = host::CreateControl<com::IDispatch>(c.prog_id);
    } catch (const host::HostError&) {
      continue;  // not in this library yet
    }
    std::string title, object;
    // The box is modal: read it and close it from the event loop it runs.
    QTimer::singleShot(0, [&] {
      // The box is found through the application, because the control does not hand out a pointer
      // to it.
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      title = box->windowTitle().toStdString();
      object = box->objectName().toStdString();
      box->accept();
    });
    // Does not return until the box has been closed, which is why the lambda that closes it was
    // queued beforehand. Title and object name are filled in by the time the checks below read
    // them.
    EXPECT_EQ(control->Invoke(com::kDispIdAboutBox, com::InvokeKind::kMethod, {}, nullptr, nullptr),
              com::kOk);
    EXPECT_EQ(title, "Vurud.Ivi 1.0.0.3") << c.prog_id;
    EXPECT_EQ(object, "AboutBox") << c.prog_id;
    ++shown;
  }
  // Without this the test would also pass if every class had been skipped.
  EXPECT_GT(shown, 0);
}

}  // namespace
