#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Cutting a controller's TCP byte stream into messages, one framer per connection. The socket
// hands each framer what it received; the framers keep no clock of their own, so the time of a
// quiet line is an argument.
namespace esteira::devices::protocolos {

// What one call produced: whole messages (trimmed, in order) and, for the log, what was
// thrown away or cut short and why.
struct Quadros {
    QStringList mensagens;
    QStringList descartes;
};

// Torfresma: a reading ends at the first "g" after its 25-character pre-label (a "g" inside the
// pre-label, such as a temperature code, does not end it); blanks and line ends around readings are
// dropped. A message ends too when the line has been quiet for the silence time after its last
// byte (a cut cable, a controller reset in the middle of a send): what it holds is handed on as it
// is, and the decoder rejects it. A message longer than kLimite bytes is cut to its first kLimite
// bytes and handed on once it ends (at its "g" or a quiet line), so its tail is not taken for a
// box and the controller gets one reply. Times are milliseconds on any steady clock.
class EnquadramentoTorfresma {
public:
    static constexpr qint64 kSilencioPadraoMs = 500;
    static constexpr qsizetype kLimite = 128;

    explicit EnquadramentoTorfresma(qint64 silencioMs = kSilencioPadraoMs)
        : silencioMs_(silencioMs) {}

    // Bytes received at agoraMs. A message left open by a quiet period before them is closed
    // first.
    Quadros receber(const QByteArray& bytes, qint64 agoraMs);
    // The line is checked at agoraMs: an open message quiet for the silence time is closed.
    Quadros expirar(qint64 agoraMs);
    // When expirar should next be called, nullopt while nothing is open.
    std::optional<qint64> proximoPrazo() const;
    void limpar();

private:
    void fecharMensagem(Quadros& quadros);

    qint64 silencioMs_;
    QByteArray buffer_;
    qint64 ultimoByteMs_ = 0;
    bool excedido_ = false;  // over kLimite: the start is kept, the rest dropped up to its end
};

// Aplipack: a message ends at CR or LF, or when the line has been quiet for kSilencioMs after
// its last byte (controllers that send no line end). Times are milliseconds on any steady
// clock. A message longer than kLimite bytes is dropped up to its line end or the next quiet
// period.
class EnquadramentoAplipack {
public:
    static constexpr qint64 kSilencioMs = 50;
    static constexpr qsizetype kLimite = 256;

    // Bytes received at agoraMs. A message left open by a quiet period before them is closed
    // first.
    Quadros receber(const QByteArray& bytes, qint64 agoraMs);
    // The line is checked at agoraMs: an open message quiet for kSilencioMs is closed.
    Quadros expirar(qint64 agoraMs);
    // When expirar should next be called, nullopt while nothing is open.
    std::optional<qint64> proximoPrazo() const;
    void limpar();

private:
    void fecharMensagem(Quadros& quadros);

    QByteArray buffer_;
    qint64 ultimoByteMs_ = 0;
    bool descartando_ = false;  // dropping an over-long message up to its end
};

}  // namespace esteira::devices::protocolos
