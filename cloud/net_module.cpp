#include "cloud/net_module.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace net_module {
namespace {

std::once_flag g_once;
std::atomic<void *> g_handle{nullptr};

// The folder of the object this code is linked into (the program, or the cloud library of the
// tests and tools): the network library is built and installed beside it.
std::string ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void open()
{
    const std::string path = ownFolder() + "libbrisko_net.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        qFatal("The network library %s could not be loaded: %s", path.c_str(), why ? why : "unknown reason");
    }
    g_handle.store(handle, std::memory_order_release);
}

} // namespace

void load()
{
    std::call_once(g_once, open);
}

bool loaded()
{
    return g_handle.load(std::memory_order_acquire) != nullptr;
}

void loadInBackground(QObject *context, std::function<void()> then)
{
    // The global pool: the application object waits for its work before it goes, so the answer
    // below always has an application object to be posted to.
    QThreadPool::globalInstance()->start([guard = QPointer<QObject>(context), then = std::move(then)]() mutable {
        load();
        if (!then)
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, then = std::move(then)] {
            if (guard)
                then();
        }, Qt::QueuedConnection);
    });
}

void *entry(const char *name)
{
    load();
    void *address = dlsym(g_handle.load(std::memory_order_acquire), name);
    if (!address)
        qFatal("The network library has no entry point %s: it does not belong to this program", name);
    return address;
}

} // namespace net_module
