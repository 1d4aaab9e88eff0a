/*
 * Fills the registry through which the page reaches the file manager, app, system, soft and python
 * services. Bind derives the argument count, the conversions and the result type from the method's
 * signature, so an entry supplies just the wire name, the object and the parameter names.
 * RunServices calls this before it builds the dispatcher and adds nothing afterwards, which lets
 * the call threads read the registry without a lock.
 */
#include "app/app.hpp"
#include "filemanager/records_json.hpp"
#include "python/records_json.hpp"
#include "soft/records_json.hpp"

namespace penvara {

// The invokers keep references to the service objects, so s must outlive r and the calls made
// through it. A full name bound twice makes Add throw std::logic_error during start-up. A const
// method does not match Bind's parameter type. Convert specializations for bound record types must
// be visible in this file, because the templates are instantiated here.
void BindServices(Services& s, bridge::Registry& r) {
    // Arguments travel by position; the names only describe them for the page's bindings. Swapping
    // the two names here would still compile and run, but would label the paths the wrong way
    // round. Bind does not compare the number of names with the method's parameter count either.
    r.Bind("filemanager.FileManager.CopyFile", s.fileManager, &FileManager::CopyFile, {"source", "destination"});
    r.Bind("filemanager.FileManager.CreateFile", s.fileManager, &FileManager::CreateFile, {"path"});
    r.Bind("filemanager.FileManager.CreateFolder", s.fileManager, &FileManager::CreateFolder, {"path"});
    r.Bind("filemanager.FileManager.Delete", s.fileManager, &FileManager::Delete, {"path"});
    r.Bind("filemanager.FileManager.DeletePermanently", s.fileManager, &FileManager::DeletePermanently, {"path"});
    r.Bind("filemanager.FileManager.DeleteImage", s.fileManager, &FileManager::DeleteImage, {"name"});
    // An empty name list goes with a method without parameters. The request may then leave out
    // args or send null, since ParseCall turns both into an empty list.
    r.Bind("filemanager.FileManager.DeleteUnreferencedImages", s.fileManager, &FileManager::DeleteUnreferencedImages,
           {});
    r.Bind("filemanager.FileManager.FileExists", s.fileManager, &FileManager::FileExists, {"path"});
    r.Bind("filemanager.FileManager.GetDownloadsDir", s.fileManager, &FileManager::GetDownloadsDir, {});
    r.Bind("filemanager.FileManager.GetFileInfo", s.fileManager, &FileManager::GetFileInfo, {"path"});
    r.Bind("filemanager.FileManager.GetImageServerPort", s.fileManager, &FileManager::GetImageServerPort, {});
    r.Bind("filemanager.FileManager.GetImagesDir", s.fileManager, &FileManager::GetImagesDir, {});
    r.Bind("filemanager.FileManager.GetWorkspace", s.fileManager, &FileManager::GetWorkspace, {});
    r.Bind("filemanager.FileManager.ListDir", s.fileManager, &FileManager::ListDir, {"path"});
    r.Bind("filemanager.FileManager.ListDirDocMode", s.fileManager, &FileManager::ListDirDocMode, {"path"});
    r.Bind("filemanager.FileManager.LoadConfig", s.fileManager, &FileManager::LoadConfig, {});
    r.Bind("filemanager.FileManager.MoveFile", s.fileManager, &FileManager::MoveFile, {"oldPath", "newPath"});
    r.Bind("filemanager.FileManager.OpenFolder", s.fileManager, &FileManager::OpenFolder, {});
    r.Bind("filemanager.FileManager.OpenInExplorer", s.fileManager, &FileManager::OpenInExplorer, {"path"});
    r.Bind("filemanager.FileManager.ReadFile", s.fileManager, &FileManager::ReadFile, {"path"});
    r.Bind("filemanager.FileManager.ReadFileBase64", s.fileManager, &FileManager::ReadFileBase64, {"path"});
    r.Bind("filemanager.FileManager.ReadImageDataUrl", s.fileManager, &FileManager::ReadImageDataUrl, {"path"});
    r.Bind("filemanager.FileManager.ReadImagesIndex", s.fileManager, &FileManager::ReadImagesIndex, {});
    r.Bind("filemanager.FileManager.Rename", s.fileManager, &FileManager::Rename, {"oldPath", "newPath"});
    // The bridge has no default arguments: a request with too few or too many values is refused
    // before the method runs. A parameter added to the method therefore needs a new name here and
    // a matching change in the page's calls.
    r.Bind("filemanager.FileManager.SaveConfig", s.fileManager, &FileManager::SaveConfig,
           {"fontSize", "showPreview", "showToc", "sidebarWidth", "docMode"});
    // The whole request must fit in kMaxRequestBytes. Base64 turns 3 bytes into 4 characters, so
    // 128 MiB of request text carries a little under 96 MiB of image.
    r.Bind("filemanager.FileManager.SaveImageFromBase64", s.fileManager, &FileManager::SaveImageFromBase64,
           {"data", "extension"});
    r.Bind("filemanager.FileManager.ScanAllImageRefs", s.fileManager, &FileManager::ScanAllImageRefs, {});
    r.Bind("filemanager.FileManager.ScanFileImageRefs", s.fileManager, &FileManager::ScanFileImageRefs,
           {"path", "content"});
    r.Bind("filemanager.FileManager.SearchText", s.fileManager, &FileManager::SearchText, {"query", "options"});
    r.Bind("filemanager.FileManager.SelectFile", s.fileManager, &FileManager::SelectFile, {"preset"});
    r.Bind("filemanager.FileManager.SelectFileToOpen", s.fileManager, &FileManager::SelectFileToOpen, {"preset"});
    r.Bind("filemanager.FileManager.SetWorkspace", s.fileManager, &FileManager::SetWorkspace, {"path"});
    r.Bind("filemanager.FileManager.StartImageServer", s.fileManager, &FileManager::StartImageServer, {});
    r.Bind("filemanager.FileManager.ImageServerProblem", s.fileManager, &FileManager::ImageServerProblem, {});
    // Calls run on threads of their own, so a read sent right after this write may run first. A
    // caller that needs the order has to wait for the write's reply.
    r.Bind("filemanager.FileManager.WriteFile", s.fileManager, &FileManager::WriteFile, {"path", "content"});
    r.Bind("filemanager.FileManager.WriteFileBase64", s.fileManager, &FileManager::WriteFileBase64, {"path", "data"});
    // With no file on the command line the reply is {"result":""}, not an error. One stray
    // argument gives "main.App.GetStartupFile takes 0 arguments, got 1".
    r.Bind("main.App.GetStartupFile", s.app, &App::GetStartupFile, {});
    // Error carries no value, so success crosses as a null result and the bindings show the type
    // as void. A number in place of the address is refused with "argument 1 of main.App.OpenUrl
    // must be a string" before OpenUrl runs.
    r.Bind("main.App.OpenUrl", s.app, &App::OpenUrl, {"url"});
    // The delayed check in CheckUpdateAndPrompt calls the same method on the same object, so the
    // page's call can overlap with it.
    r.Bind("system.System.CheckUpdate", s.system, &System::CheckUpdate, {});
    r.Bind("soft.Soft.ConvertMdToDocx", s.soft, &Soft::ConvertMdToDocx, {"markdown", "outputPath", "documentPath"});
    r.Bind("soft.Soft.ConvertMdToHtmlString", s.soft, &Soft::ConvertMdToHtmlString, {"markdown", "documentPath"});
    r.Bind("soft.Soft.InstallPandoc", s.soft, &Soft::InstallPandoc, {});
    r.Bind("soft.Soft.ReadBibReferences", s.soft, &Soft::ReadBibReferences, {"documentPath"});
    r.Bind("main.App.NotesServiceUrl", s.app, &App::NotesServiceUrl, {});
    r.Bind("python.PythonManager.CheckVersion", s.python, &PythonManager::CheckVersion, {"version"});
    r.Bind("python.PythonManager.GetP2TStatus", s.python, &PythonManager::GetP2TStatus, {});
    r.Bind("python.PythonManager.GetPipPath", s.python, &PythonManager::GetPipPath, {"version"});
    r.Bind("python.PythonManager.GetPythonPath", s.python, &PythonManager::GetPythonPath, {"version"});
    r.Bind("python.PythonManager.InstallPython", s.python, &PythonManager::InstallPython, {"version"});
    r.Bind("python.PythonManager.IsPackageInstalled", s.python, &PythonManager::IsPackageInstalled,
           {"version", "packageName"});
    r.Bind("python.PythonManager.PipInstall", s.python, &PythonManager::PipInstall, {"version", "packages"});
    r.Bind("python.PythonManager.ProxyP2TRequest", s.python, &PythonManager::ProxyP2TRequest, {"imageData"});
    r.Bind("python.PythonManager.RunCommand", s.python, &PythonManager::RunCommand, {"version", "args"});
    r.Bind("python.PythonManager.RunScript", s.python, &PythonManager::RunScript, {"version", "script"});
    r.Bind("python.PythonManager.StartP2T", s.python, &PythonManager::StartP2T, {"version", "port"});
    r.Bind("python.PythonManager.StopP2T", s.python, &PythonManager::StopP2T, {});
    r.Bind("system.System.ExecCommand", s.system, &System::ExecCommand, {"name", "args"});
    // The registry looks methods up by full name, so this entry does not clash with
    // filemanager.FileManager.FileExists; the prefix decides which object answers.
    r.Bind("system.System.FileExists", s.system, &System::FileExists, {"path"});
    r.Bind("system.System.GetDownloadsDir", s.system, &System::GetDownloadsDir, {});
    r.Bind("system.System.GetVersion", s.system, &System::GetVersion, {});
    r.Bind("system.System.OpenFile", s.system, &System::OpenFile, {});
    r.Bind("system.System.PerformUpdate", s.system, &System::PerformUpdate, {});
    r.Bind("system.System.SelectFile", s.system, &System::SelectFile, {});
    r.Bind("system.System.SelectFolder", s.system, &System::SelectFolder, {});
    r.Bind("system.System.WriteFile", s.system, &System::WriteFile, {"path", "content"});
}

}  // namespace penvara
