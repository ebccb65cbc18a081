/*
 * Loads the program's modules as shared libraries, runs their start and end routines, and installs
 * the translation file that belongs to a module. The module list and the resource language are
 * process-wide state, kept without a lock. A package is initialized as soon as it loads and
 * finalized just before it is unloaded.
 */
#include "host/runtime/runtime.h"

#include "host/core/exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

#include <dlfcn.h>

namespace host {

namespace {
// Created on first use, so a module that registers itself during static initialization finds the
// list ready.
QList<TLibModule*>& modules()
{
    static QList<TLibModule*> list;
    return list;
}
QString& languageSetting()
{
    // The environment is read once, on first use; later changes come only through
    // setResourceLanguage and affect translations loaded from then on, not those already
    // installed.
    static QString lang = qEnvironmentVariableIsSet("HOST_LANGUAGE") ? qEnvironmentVariable("HOST_LANGUAGE")
                                                                     : QStringLiteral("pt");
    return lang;
}
} // namespace

// Null and repeated registrations are ignored, so one UnregisterModule is enough.
void RegisterModule(TLibModule* module)
{
    if (module && !modules().contains(module))
        modules().append(module);
}

void UnregisterModule(TLibModule* module) { modules().removeAll(module); }
QList<TLibModule*> registeredModules() { return modules(); }

void setResourceLanguage(const QString& language) { languageSetting() = language; }
QString resourceLanguage() { return languageSetting(); }

// For "/opt/app/libvendas.so" and "en" this gives "/opt/app/libvendas.en.qm", next to the module.
QString resourceModuleFile(const QString& moduleFile, const QString& language)
{
    const QFileInfo info(moduleFile);
    QString base = info.fileName();
    if (base.endsWith(QStringLiteral(".so")))
        base.chop(3);
    return info.absolutePath() + QLatin1Char('/') + base + QLatin1Char('.') + language + QStringLiteral(".qm");
}

// Null means the built-in Portuguese texts stay: no language or one starting with "pt", no
// application object, or a file that is missing or unreadable. Otherwise the caller owns the
// translator and hands it to FreeResourceModule.
QTranslator* LoadResourceModule(const QString& moduleFile)
{
    const QString lang = resourceLanguage();
    if (lang.isEmpty() || lang.startsWith(QStringLiteral("pt")) || !QCoreApplication::instance())
        return nullptr;
    const QString file = resourceModuleFile(moduleFile, lang);
    if (!QFileInfo::exists(file))
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

void FreeResourceModule(QTranslator* resource)
{
    if (!resource)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(resource);
    delete resource;
}

void InitializePackage(const PackageInfoTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->unitCount; ++i)
        if (table->units[i].initialization)
            table->units[i].initialization();
}

void FinalizePackage(const PackageInfoTable* table)
{
    if (!table)
        return;
    // Reverse order, so a unit ends before the earlier ones it may rely on.
    for (int i = table->unitCount - 1; i >= 0; --i)
        if (table->units[i].finalization)
            table->units[i].finalization();
}

std::unique_ptr<TPackage> TPackage::load(const QString& file)
{
    if (!QFileInfo::exists(file))
        throw Exception(QStringLiteral("O módulo '%1' não foi encontrado.").arg(file));
    std::unique_ptr<TPackage> p(new TPackage);
    p->file_ = QFileInfo(file).absoluteFilePath();
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call; RTLD_LOCAL
    // keeps the module's symbols from being used to resolve those of other libraries.
    p->handle_ = dlopen(QFile::encodeName(p->file_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!p->handle_)
        throw Exception(QStringLiteral("Não foi possível carregar o módulo '%1': %2")
                            .arg(file, QString::fromLocal8Bit(dlerror())));
    auto initialize = reinterpret_cast<Procedure>(p->symbol("Initialize"));
    if (!initialize || !p->symbol("Finalize") || !p->symbol("GetPackageInfoTable")) {
        dlclose(p->handle_);
        // Cleared so that the destructor, which runs as the exception leaves, neither closes the
        // library twice nor calls Finalize on a module that was never initialized.
        p->handle_ = nullptr;
        throw Exception(QStringLiteral("O arquivo '%1' não é um módulo do sistema.").arg(file));
    }
    initialize();
    return p;
}

TPackage::~TPackage() { unload(); }

void* TPackage::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

TPackage::Procedure TPackage::procedure(const char* name) const
{
    auto proc = reinterpret_cast<Procedure>(symbol(name));
    if (!proc)
        throw Exception(QStringLiteral("O módulo '%1' não exporta '%2'.").arg(file_, QString::fromLatin1(name)));
    return proc;
}

// May be called more than once; the destructor calls it too. Finalize must run before dlclose,
// which can remove its code from memory, and pointers obtained from symbol or procedure must not
// be used afterwards.
void TPackage::unload()
{
    if (!handle_)
        return;
    if (auto finalize = reinterpret_cast<Procedure>(symbol("Finalize")))
        finalize();
    dlclose(handle_);
    handle_ = nullptr;
}

} // namespace host
