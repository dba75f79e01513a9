// The library's entry points: DllRegisterServer, DllUnregisterServer, DllGetClassObject and
// DllCanUnloadNow, over the classes that the library's controls register at load time.
#include "frame/video_library.h"

#include "com/server_exports.h"
#include "video/video_lib.h"

namespace video {

const com::TypeLibraryInfo& VideoLibInfo() {
  static const com::TypeLibraryInfo info{kLibId,
                                         "VideoLib",
                                         1,
                                         0,
                                         "VideoLib ActiveX Control module, (C) Vurud.Ivi",
                                         {{"UdpTcp", {{"UPD", UPD}, {"TCP", TCP}}}}};
  return info;
}

}  // namespace video

COM_EXPORT_SERVER(video::VideoLibInfo)
