#include "app/app.hpp"

namespace penvara {

void BindServices(Services& s, bridge::Registry& r) {
    r.Bind("system.System.ExecCommand", s.system, &System::ExecCommand, {"name", "args"});
    r.Bind("system.System.FileExists", s.system, &System::FileExists, {"path"});
    r.Bind("system.System.GetDownloadsDir", s.system, &System::GetDownloadsDir, {});
    r.Bind("system.System.GetVersion", s.system, &System::GetVersion, {});
    r.Bind("system.System.OpenFile", s.system, &System::OpenFile, {});
    r.Bind("system.System.SelectFile", s.system, &System::SelectFile, {});
    r.Bind("system.System.SelectFolder", s.system, &System::SelectFolder, {});
    r.Bind("system.System.WriteFile", s.system, &System::WriteFile, {"path", "content"});
}

}  // namespace penvara
