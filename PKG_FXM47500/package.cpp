// The package: library entry and exit, the run time's hooks, the unit table and IniProc.
#include "Cli_fxm47500/fxm47500.h"

#include "host/runtime/runtime.h"

#include <dlfcn.h>

namespace {

host::TLibModule g_module;

const host::PackageUnit g_units[] = {
    {"Cli_fxm47500", &Cli_fxm47500::initialization, &Cli_fxm47500::Finalization},
};
const host::PackageInfoTable g_table = {1, g_units};

__attribute__((destructor)) void libraryExit()
{
    host::UnregisterModule(&g_module);
    host::FreeResourceModule(g_module.resource);
    g_module.resource = nullptr;
}

} // namespace

namespace Pkg_fxm47500 {

// Mapped into the process: find our own file, take its language resources, register.
__attribute__((constructor)) FXM_EXPORT void initialization()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&initialization), &info) && info.dli_fname)
        g_module.fileName = QString::fromLocal8Bit(info.dli_fname);
    g_module.resource = host::LoadResourceModule(g_module.fileName);
    host::RegisterModule(&g_module);
}

FXM_EXPORT void Initialize() { host::InitializePackage(&g_table); }
FXM_EXPORT void Finalize() { host::FinalizePackage(&g_table); }
FXM_EXPORT const host::PackageInfoTable* GetPackageInfoTable() { return &g_table; }

} // namespace Pkg_fxm47500

extern "C" {
FXM_EXPORT void IniProc() { Cli_fxm47500::CriaEntradaSaidaCaixa(); }
FXM_EXPORT void Initialize() { Pkg_fxm47500::Initialize(); }
FXM_EXPORT void Finalize() { Pkg_fxm47500::Finalize(); }
FXM_EXPORT const host::PackageInfoTable* GetPackageInfoTable() { return Pkg_fxm47500::GetPackageInfoTable(); }
}
