#pragma once
#include "host/core/host_global.h"

#include <QList>
#include <QString>
#include <memory>

class QTranslator;

namespace host {

// A module known to the run time: its file and the language resources it took.
struct TLibModule {
    QString fileName;
    QTranslator* resource = nullptr; // nullptr: the module's own resources serve
};

HOST_EXPORT void RegisterModule(TLibModule* module);
HOST_EXPORT void UnregisterModule(TLibModule* module);
HOST_EXPORT QList<TLibModule*> registeredModules();

// The language the run time looks resource modules up for ("pt" unless set, or HOST_LANGUAGE).
HOST_EXPORT void setResourceLanguage(const QString& language);
HOST_EXPORT QString resourceLanguage();
// The resource module of a module file: "<folder>/<file name without .so>.<language>.qm", loaded and
// installed into the application. Portuguese is the source language and needs none; nullptr when
// there is none, and nothing is reported.
HOST_EXPORT QTranslator* LoadResourceModule(const QString& moduleFile);
HOST_EXPORT void FreeResourceModule(QTranslator* resource);
HOST_EXPORT QString resourceModuleFile(const QString& moduleFile, const QString& language);

// The units of a package, in initialization order; each body runs once per load however often
// the run time calls it (the units guard themselves).
struct PackageUnit {
    const char* name;
    void (*initialization)();
    void (*finalization)();
};
struct PackageInfoTable {
    int unitCount;
    const PackageUnit* units;
};
HOST_EXPORT void InitializePackage(const PackageInfoTable* table); // units in order
HOST_EXPORT void FinalizePackage(const PackageInfoTable* table);   // units in reverse order

// A package loaded into the process: dlopen, then its Initialize; unload runs Finalize, then
// dlclose. Failures name the file.
class HOST_EXPORT TPackage {
public:
    using Procedure = void (*)();
    static std::unique_ptr<TPackage> load(const QString& file);
    ~TPackage();
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    const QString& fileName() const noexcept { return file_; }
    bool loaded() const noexcept { return handle_ != nullptr; }
    void* symbol(const char* name) const;          // nullptr when absent
    Procedure procedure(const char* name) const;   // fails when absent
    void unload();

private:
    TPackage() = default;
    QString file_;
    void* handle_ = nullptr;
};

} // namespace host
