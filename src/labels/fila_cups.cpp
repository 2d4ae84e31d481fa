/*
 * Wraps one CUPS connection, opened on first need and reused until the destructor closes it. A raw
 * job goes through criarJob(), iniciarDocumento(), enviar() as often as needed and
 * concluirDocumento(), with cancelarJob() for giving up. The three document calls use the
 * connection as it stands, so conectar() or criarJob() must have succeeded before them.
 */
#include "labels/fila_cups.h"

#include <cups/cups.h>

#include <cerrno>

namespace esteira::labels {

ConexaoCups::ConexaoCups(int tempoLimiteMs) : tempoLimiteMs_(tempoLimiteMs) {}

ConexaoCups::~ConexaoCups() {
    if (http_) httpClose(http_);
}

int ConexaoCups::aoEsgotarTempo(http_t*, void* dados) {
    // CUPS calls back a plain function, so the object travels as the user data given to
    // httpSetTimeout().
    static_cast<ConexaoCups*>(dados)->tempoEsgotado_ = true;
    return 0;  // give up instead of waiting again
}

bool ConexaoCups::conectar() {
    if (http_) return true;
    tempoEsgotado_ = false;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         tempoLimiteMs_, nullptr);
    if (!http_) {
        // errno must be read straight after the failed connect, before another call can overwrite
        // it.
        tempoEsgotado_ = errno == ETIMEDOUT;
        return false;
    }
    // CUPS takes seconds here and milliseconds in httpConnect2(): 2500 becomes 2.5. The registered
    // this pointer is one reason the object can't be copied.
    httpSetTimeout(http_, tempoLimiteMs_ / 1000.0, &ConexaoCups::aoEsgotarTempo, this);
    return true;
}

QString ConexaoCups::impressoraPadrao() {
    if (!conectar()) return {};
    // A null name asks CUPS for the default destination; the result is owned here and must be
    // freed after the name is copied.
    cups_dest_t* destino = cupsGetNamedDest(http_, nullptr, nullptr);
    if (!destino) return {};
    const QString nome = QString::fromUtf8(destino->name);
    cupsFreeDests(1, destino);
    return nome;
}

bool ConexaoCups::impressoraExiste(const QString& nome) {
    if (nome.isEmpty() || !conectar()) return false;
    cups_dest_t* destino = cupsGetNamedDest(http_, nome.toUtf8().constData(), nullptr);
    if (!destino) return false;
    cupsFreeDests(1, destino);
    return true;
}

int ConexaoCups::criarJob(const QString& impressora, const QString& titulo) {
    if (!conectar()) return 0;
    return cupsCreateJob(http_, impressora.toUtf8().constData(), titulo.toUtf8().constData(), 0,
                         nullptr);
}

bool ConexaoCups::iniciarDocumento(const QString& impressora, int job,
                                   const QString& nomeDocumento) {
    // The final 1 marks this as the job's last document, so a job carries exactly one.
    return cupsStartDocument(http_, impressora.toUtf8().constData(), job,
                             nomeDocumento.toUtf8().constData(), CUPS_FORMAT_RAW,
                             1) == HTTP_STATUS_CONTINUE;
}

bool ConexaoCups::enviar(const QByteArray& dados) {
    // Empty data counts as sent, with no call to CUPS.
    return dados.isEmpty() || cupsWriteRequestData(http_, dados.constData(),
                                                   size_t(dados.size())) == HTTP_STATUS_CONTINUE;
}

bool ConexaoCups::concluirDocumento(const QString& impressora) {
    // The successful IPP codes handled here run from 0 to IPP_STATUS_OK_CONFLICTING, so a warning
    // such as ignored attributes still passes.
    return cupsFinishDocument(http_, impressora.toUtf8().constData()) <= IPP_STATUS_OK_CONFLICTING;
}

void ConexaoCups::cancelarJob(const QString& impressora, int job) {
    if (http_ && job > 0) cupsCancelJob2(http_, impressora.toUtf8().constData(), job, 0);
}

int ConexaoCups::codigoUltimoErro() const {
    const int codigo = int(cupsLastError());
    // A success code left by the last CUPS call is replaced by an internal error, so callers can
    // treat the result as a failure code.
    return codigo > int(IPP_STATUS_OK_CONFLICTING) ? codigo : int(IPP_STATUS_ERROR_INTERNAL);
}

}  // namespace esteira::labels
