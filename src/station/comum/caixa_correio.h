#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace esteira::station {

// A text in a mailbox and the connection it came from, so that a reply finds its way back
// (0: the device has a single source).
struct MensagemCaixa {
    QString texto;
    quint64 origem = 0;
};

// One device's mailbox between the UI thread's receive events and the reading thread: a small
// bounded queue of texts, oldest first. Receive events put each message in; the reading thread
// waits for the next one, woken by a new text or by its stop request, never spinning.
//
// The single-text calls (escrever, ler) serve boxes that hold one current value: a scale's last
// frame, parsed again on every poll of the weighing window, and the last consumed controller
// message. Controllers and the barcode reader use colocar and esperarTomar, so no box is lost
// when two arrive between polls.
class CaixaCorreio {
public:
    static constexpr qsizetype kCapacidadePadrao = 64;

    explicit CaixaCorreio(qsizetype capacidade = kCapacidadePadrao);

    // Replaces whatever the box holds with this one text.
    void escrever(const QString& texto);
    // The oldest text, left in the box; empty when there is none.
    QString ler() const;
    // Takes the oldest text; empty when there is none.
    QString tomar();
    void limpar();
    // Takes every text the box holds, oldest first.
    QList<QString> tomarTodos();
    // Waits until the box holds a non-empty text or the deadline passes; true when it does.
    bool esperar(QDeadlineTimer prazo);

    // Appends a text that came from `origem`. A full box refuses it and returns false: the
    // oldest texts are boxes the line already sent, so they keep their place.
    bool colocar(const QString& texto, quint64 origem = 0);
    qsizetype quantidade() const;
    qsizetype capacidade() const { return capacidade_; }

    // Takes the oldest non-empty text (empty ones are dropped), waiting for one until the
    // deadline passes or a stop is requested; nullopt then. A stop leaves the texts in the box
    // for the next reader.
    std::optional<QString> esperarTomar(std::stop_token parar,
                                        QDeadlineTimer prazo = QDeadlineTimer::Forever);
    // As esperarTomar, with the connection the text came from.
    std::optional<MensagemCaixa> esperarTomarMensagem(
        std::stop_token parar, QDeadlineTimer prazo = QDeadlineTimer::Forever);
    // As esperarTomar, but empty texts and texts equal to `anterior` (the message consumed
    // just before) are taken and dropped: a controller repeating its last message has not sent
    // a new box.
    std::optional<QString> esperarTomarNovo(const QString& anterior, std::stop_token parar,
                                            QDeadlineTimer prazo = QDeadlineTimer::Forever);

    // `aviso` is called each time texts leave the box (taken or cleared), so a writer that
    // waits for room learns of it. It runs under the box's lock on the taking thread: it must
    // only post work elsewhere (a queued call) and never use the box. After deixarDeObservar
    // returns, the owner's call is not running and will not run again.
    void observarSaidas(const void* dono, std::function<void()> aviso);
    void deixarDeObservar(const void* dono);

private:
    void avisarSaida();  // with mutex_ held
    std::optional<MensagemCaixa> tomarNovo(const QString& anterior, std::stop_token parar,
                                           QDeadlineTimer prazo);

    const qsizetype capacidade_;
    mutable QMutex mutex_;   // guards mensagens_
    QWaitCondition chegou_;  // a text arrived or a stop was requested
    QList<MensagemCaixa> mensagens_;
    QList<std::pair<const void*, std::function<void()>>> observadores_;
};

}  // namespace esteira::station
