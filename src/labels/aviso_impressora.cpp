/*
 * Passes the outcome of printer attempts to a single observer and probes whether a printer
 * answers. The observer and its owner change together under one mutex, which is also held while
 * the observer runs. The current box is kept per thread, so jobs printing in parallel don't mix
 * their box numbers.
 */
#include "labels/aviso_impressora.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include "labels/porta_impressora.h"
#include "labels/saida_dispositivo.h"

namespace esteira::labels {

namespace {

QMutex mutexObservador;  // guards observador() and dono
ObservadorImpressora& observador() {
    static ObservadorImpressora o;
    return o;
}
const void* dono = nullptr;

thread_local QString caixaAtual;

}  // namespace

void definirObservadorImpressora(const void* novoDono, ObservadorImpressora novo) {
    QMutexLocker lock(&mutexObservador);
    observador() = std::move(novo);
    dono = novoDono;
}

void retirarObservadorImpressora(const void* antigoDono) {
    QMutexLocker lock(&mutexObservador);
    // An owner that was already replaced must not remove its successor's observer.
    if (dono != antigoDono) return;
    observador() = {};
    dono = nullptr;
}

void avisarImpressora(EnvioImpressora envio) {
    // A box given by the caller wins over the thread's current one.
    if (envio.caixa.isEmpty()) envio.caixa = caixaAtual;
    // Called under the lock: once retirarObservadorImpressora has returned, the old observer is
    // never called again (its owner may be gone).
    QMutexLocker lock(&mutexObservador);
    // QMutex is not recursive by default: an observer that installs, removes or notifies from
    // inside this call would deadlock.
    if (observador()) observador()(envio);
}

std::optional<bool> impressoraAlcancavel(const QString& porta) {
    const DestinoPorta destino = resolverPorta(porta, false);
    switch (destino.tipo) {
        case DestinoPorta::Tipo::Tcp: {
            if (!destino.valido) return false;
            // Opening is connecting; the output is released unwritten.
            const auto saida =
                criarSaidaDispositivo(destino, limitesTempoImpressora(), QStringLiteral("esteira"));
            return saida->conectar() && saida->abrir();
        }
        case DestinoPorta::Tipo::Caminho: {
            // A destination to be created or not recognised gives no answer, which differs from
            // false, "asked and not reachable".
            if (destino.criar || !destino.reconhecido) return std::nullopt;
            const QFileInfo dispositivo(destino.caminho);
            return dispositivo.exists() && dispositivo.isWritable();
        }
        case DestinoPorta::Tipo::ImpressoraPadrao:
            return std::nullopt;
    }
    return std::nullopt;
}

// Saving the previous box lets scopes nest: with "A" outside and "B" inside, the thread is back at
// "A" when the inner one ends. Destroy them in reverse order, on the thread that made them.
CaixaEmImpressao::CaixaEmImpressao(const QString& caixa) : anterior_(caixaAtual) {
    caixaAtual = caixa;
}

CaixaEmImpressao::~CaixaEmImpressao() {
    caixaAtual = anterior_;
}

}  // namespace esteira::labels
