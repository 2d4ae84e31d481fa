/*
 * Cuts the bytes of a connection into messages, keeping the unfinished part in a buffer between
 * calls, so one read may hold several messages or only a piece of one. Both framers first close
 * what a quiet period ended, then take the new bytes one at a time. The caller has to call expirar
 * at the time proximoPrazo gives, or a message without its end mark waits for the next bytes.
 * Over-long messages differ: Torfresma hands on the start, Aplipack drops the whole message.
 */
#include "protocolos/enquadramento.h"

#include "protocolos/torfresma.h"

namespace esteira::devices::protocolos {

namespace {

QString descarteLongo(qsizetype bytes, const char* fim) {
    return QStringLiteral("Mensagem descartada: mais de %1 bytes sem %2")
        .arg(bytes)
        .arg(QLatin1StringView(fim));
}

bool branco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void EnquadramentoTorfresma::fecharMensagem(Quadros& quadros) {
    if (excedido_)
        quadros.descartes << QStringLiteral(
                                 "Mensagem de mais de %1 bytes: rejeitada pelos seus primeiros "
                                 "%1 bytes")
                                 .arg(kLimite);
    const QString mensagem = textoDoControlador(buffer_).trimmed();
    buffer_.clear();
    excedido_ = false;
    if (!mensagem.isEmpty()) quadros.mensagens << mensagem;
}

Quadros EnquadramentoTorfresma::receber(const QByteArray& bytes, qint64 agoraMs) {
    // Must run before ultimoByteMs_ is updated, or the quiet gap would be lost. With the default
    // 500 ms, bytes at 1000 and then at 1500 belong to two messages; at 1499 they still join.
    Quadros quadros = expirar(agoraMs);
    if (bytes.isEmpty()) return quadros;
    ultimoByteMs_ = agoraMs;
    for (const char c : bytes) {
        if (excedido_) {
            if (c == 'g') fecharMensagem(quadros);
            continue;
        }
        // Blanks between readings are not the start of a message.
        if (buffer_.isEmpty() && branco(c)) continue;
        buffer_.append(c);
        // A "g" inside the pre-label (a temperature or line code) is part of the box; only
        // the "g" after the weight ends a reading.
        if (c == 'g' && buffer_.size() > kTamanhoPreEtiqueta) {
            // The size counts this "g": as the 26th byte it closes a reading with no weight, which
            // the decoder rejects.
            fecharMensagem(quadros);
        } else if (buffer_.size() > kLimite) {
            // Leaves exactly 128 bytes, so the buffer is not empty while excedido_ is set and
            // expirar can still close the message.
            buffer_.truncate(kLimite);
            excedido_ = true;
        }
    }
    return quadros;
}

Quadros EnquadramentoTorfresma::expirar(qint64 agoraMs) {
    Quadros quadros;
    if (buffer_.isEmpty() || agoraMs - ultimoByteMs_ < silencioMs_) return quadros;
    fecharMensagem(quadros);
    return quadros;
}

std::optional<qint64> EnquadramentoTorfresma::proximoPrazo() const {
    if (buffer_.isEmpty()) return std::nullopt;
    return ultimoByteMs_ + silencioMs_;
}

void EnquadramentoTorfresma::limpar() {
    buffer_.clear();
    excedido_ = false;
}

void EnquadramentoAplipack::fecharMensagem(Quadros& quadros) {
    const QString mensagem = textoDoControlador(buffer_).trimmed();
    buffer_.clear();
    if (!mensagem.isEmpty()) quadros.mensagens << mensagem;
}

Quadros EnquadramentoAplipack::receber(const QByteArray& bytes, qint64 agoraMs) {
    Quadros quadros = expirar(agoraMs);
    if (bytes.isEmpty()) return quadros;
    ultimoByteMs_ = agoraMs;
    for (const char c : bytes) {
        const bool fimLinha = c == '\r' || c == '\n';
        if (descartando_) {
            descartando_ = !fimLinha;
            continue;
        }
        if (fimLinha) {
            // With CR LF, the CR closes the message and the LF finds an empty buffer, which adds
            // nothing.
            fecharMensagem(quadros);
            continue;
        }
        buffer_.append(c);
        if (buffer_.size() > kLimite) {
            quadros.descartes << descarteLongo(kLimite, "fim de linha");
            buffer_.clear();
            descartando_ = true;
        }
    }
    return quadros;
}

Quadros EnquadramentoAplipack::expirar(qint64 agoraMs) {
    Quadros quadros;
    if (agoraMs - ultimoByteMs_ < kSilencioMs) return quadros;
    // A quiet line ends the message in progress, garbage included.
    descartando_ = false;
    if (!buffer_.isEmpty()) fecharMensagem(quadros);
    return quadros;
}

std::optional<qint64> EnquadramentoAplipack::proximoPrazo() const {
    // The buffer is empty while an over-long message is being dropped, so the flag alone must also
    // give a deadline.
    if (buffer_.isEmpty() && !descartando_) return std::nullopt;
    return ultimoByteMs_ + kSilencioMs;
}

void EnquadramentoAplipack::limpar() {
    buffer_.clear();
    descartando_ = false;
}

}  // namespace esteira::devices::protocolos
