// The library's exported entry points (C ABI). No exception crosses them: a failure goes to the
// library's exception handler (the error dialog once DBSync has installed it, else the log).
#include "esteira/esteira.h"
#include "host/guarda_evento.h"
#include "library/biblioteca.h"

extern "C" {

ESTEIRA_EXPORT void DBSync(void* /*reserved1*/, const EsteiraDbHandle* databaseHandle,
                           void* /*reserved2*/) {
    esteira::host::ExecutarProtegido([&] { esteira::library::Sincronizar(databaseHandle); });
}

ESTEIRA_EXPORT void Ex_F_ProducaoAutomatizada(void* /*reserved*/, unsigned char modal) {
    esteira::host::ExecutarProtegido(
        [&] { esteira::library::ExibirProducaoAutomatizada(modal != 0); });
}

ESTEIRA_EXPORT void LibExit(void) {
    esteira::host::ExecutarProtegido([] { esteira::library::FinalizarBiblioteca(); });
}

}  // extern "C"
