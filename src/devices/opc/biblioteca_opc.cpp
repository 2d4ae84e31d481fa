/*
 * Loads the OPC client library at run time and forwards each ClienteOpc call to the matching C
 * function in it. The static carregar is the only way to obtain an object, and it returns one only
 * after every entry point has been found, so the forwarding methods call their pointers without a
 * check. The methods add no locking and hand the library's return codes back unchanged.
 */
#include "biblioteca_opc.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <stdexcept>

namespace esteira::devices {

namespace {

template <class Fn>
void resolver(void* handle, const char* nome, Fn& destino) {
    // The lookup is by plain C name, and Fn comes from the member passed in, so each name must be
    // paired with the member of its own signature.
    destino = reinterpret_cast<Fn>(dlsym(handle, nome));
    if (!destino)
        throw std::runtime_error(std::string("entry point ") + nome +
                                 " missing from the OPC library");
}

}  // namespace

std::unique_ptr<BibliotecaOpc> BibliotecaOpc::carregar(const QString& arquivo) {
    if (!QFileInfo(arquivo).isFile())
        throw std::runtime_error("OPC library not found: " + arquivo.toStdString());
    // Owned from here on, so a throw from any later step runs the destructor, which closes
    // whatever handle was opened.
    std::unique_ptr<BibliotecaOpc> b(new BibliotecaOpc);
    // An absolute path keeps dlopen from searching the system library folders. RTLD_NOW makes
    // unresolved symbols fail here rather than at a first call, and RTLD_LOCAL keeps the library's
    // symbols from serving libraries loaded later.
    b->handle_ = dlopen(QFileInfo(arquivo).absoluteFilePath().toLocal8Bit().constData(),
                        RTLD_NOW | RTLD_LOCAL);
    if (!b->handle_)
        throw std::runtime_error(std::string("OPC library not loadable: ") + dlerror());
    resolver(b->handle_, "ConnectOPC", b->connect_);
    resolver(b->handle_, "AddOPCGroup", b->addGroup_);
    resolver(b->handle_, "NumberOfOPCItems", b->numberOfItems_);
    resolver(b->handle_, "GetOPCItemName", b->itemName_);
    resolver(b->handle_, "AddOPCItem", b->addItem_);
    resolver(b->handle_, "ReadOPCItem", b->read_);
    resolver(b->handle_, "ConvertFileTimeToVBDate", b->convertTime_);
    resolver(b->handle_, "WriteOPCItem", b->write_);
    resolver(b->handle_, "RemoveOPCItem", b->removeItem_);
    resolver(b->handle_, "RemoveOPCGroup", b->removeGroup_);
    resolver(b->handle_, "DisconnectOPC", b->disconnect_);
    return b;
}

BibliotecaOpc::~BibliotecaOpc() {
    if (handle_) dlclose(handle_);
}

int32_t BibliotecaOpc::ConnectOPC(const char* m, const char* s, int32_t b) {
    return connect_(m, s, b);
}
int32_t BibliotecaOpc::AddOPCGroup(int32_t c, const char* g, int32_t* t, float* d) {
    return addGroup_(c, g, t, d);
}
int32_t BibliotecaOpc::NumberOfOPCItems(int32_t c) {
    return numberOfItems_(c);
}
int32_t BibliotecaOpc::GetOPCItemName(int32_t c, int32_t i, char* n, int32_t t) {
    return itemName_(c, i, n, t);
}
int32_t BibliotecaOpc::AddOPCItem(int32_t c, int32_t g, const char* i) {
    return addItem_(c, g, i);
}
int32_t BibliotecaOpc::ReadOPCItem(int32_t c, int32_t g, int32_t i, EsteiraOpcValue* v,
                                   EsteiraOpcFileTime* h, int32_t* q) {
    return read_(c, g, i, v, h, q);
}
int32_t BibliotecaOpc::ConvertFileTimeToVBDate(const EsteiraOpcFileTime* h, double* d) {
    return convertTime_(h, d);
}
int32_t BibliotecaOpc::WriteOPCItem(int32_t c, int32_t g, int32_t i, const EsteiraOpcValue* v,
                                    int32_t a) {
    return write_(c, g, i, v, a);
}
int32_t BibliotecaOpc::RemoveOPCItem(int32_t c, int32_t g, int32_t i) {
    return removeItem_(c, g, i);
}
int32_t BibliotecaOpc::RemoveOPCGroup(int32_t c, int32_t g) {
    return removeGroup_(c, g);
}
int32_t BibliotecaOpc::DisconnectOPC(int32_t c) {
    return disconnect_(c);
}

QString pastaProgramaHospedeiro() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without a Qt application object the link to the running executable is resolved and its last
    // path part cut: "/opt/app/prog" gives "/opt/app".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

}  // namespace esteira::devices
