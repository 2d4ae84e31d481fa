/*
 * Keeps the list of open alarms, at most one per cause, behind a mutex so that different threads
 * can open, close and read them. Changes are made under the lock; the echo line is printed and the
 * change signal queued after it is released. Readers get copies, never references into the list.
 */
#include "station/comum/alarmes_estacao.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <cstdio>

namespace esteira::station {

QString textoCausa(CausaAlarme causa) {
    switch (causa) {
        case CausaAlarme::Impressora:
            return QStringLiteral("Impressora inacessível");
        case CausaAlarme::Banco:
            return QStringLiteral("Banco de dados inacessível");
        case CausaAlarme::Controlador:
            return QStringLiteral("Controlador desconectado");
        case CausaAlarme::LigacaoOpc:
            return QStringLiteral("Ligação OPC caída");
        case CausaAlarme::Balanca:
            return QStringLiteral("Balança sem resposta");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new cause lacks its text.
    return {};
}

QString Alarme::texto() const {
    const QString causaTexto = textoCausa(causa);
    return detalhe.isEmpty() ? causaTexto : causaTexto + QStringLiteral(": ") + detalhe;
}

AlarmesEstacao::AlarmesEstacao(QObject* parent) : QObject(parent) {}

void AlarmesEstacao::abrir(CausaAlarme causa, const QString& detalhe) {
    QString linha;
    {
        QMutexLocker lock(&mutex_);
        for (Alarme& a : abertos_) {
            if (a.causa != causa) continue;
            // A fault reported again with the same detail is silent, so callers may repeat abrir
            // on every failed attempt.
            if (a.detalhe == detalhe) return;
            a.detalhe = detalhe;
            // A changed detail only raises the signal; no echo line is written, since the alarm
            // was already announced.
            lock.unlock();
            QMetaObject::invokeMethod(this, &AlarmesEstacao::alterados, Qt::QueuedConnection);
            return;
        }
        const Alarme novo{causa, detalhe, QDateTime::currentDateTime(),
                          std::chrono::steady_clock::now()};
        // Appending under the lock that also covers the time stamps keeps the list oldest first.
        abertos_.append(novo);
        linha = QStringLiteral("Alarme: %1 (desde %2)")
                    .arg(novo.texto(), novo.desde.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    }
    avisar(linha);
}

void AlarmesEstacao::encerrar(CausaAlarme causa) {
    QString linha;
    {
        QMutexLocker lock(&mutex_);
        for (qsizetype i = 0; i < abertos_.size(); ++i) {
            if (abertos_[i].causa != causa) continue;
            linha = QStringLiteral("Alarme encerrado: ") + abertos_.takeAt(i).texto();
            break;
        }
    }
    // Closing a cause that is not open prints nothing and raises no signal.
    if (!linha.isEmpty()) avisar(linha);
}

void AlarmesEstacao::encerrarTodos() {
    // Walks a copy, because encerrar takes the non-recursive mutex itself and removes from the
    // list.
    for (const Alarme& a : abertos())
        encerrar(a.causa);
}

QList<Alarme> AlarmesEstacao::abertos() const {
    QMutexLocker lock(&mutex_);
    return abertos_;
}

std::optional<Alarme> AlarmesEstacao::maisAntigo() const {
    QMutexLocker lock(&mutex_);
    if (abertos_.isEmpty()) return std::nullopt;
    return abertos_.front();
}

bool AlarmesEstacao::aberto(CausaAlarme causa) const {
    QMutexLocker lock(&mutex_);
    for (const Alarme& a : abertos_)
        if (a.causa == causa) return true;
    return false;
}

void AlarmesEstacao::avisar(const QString& linha) {
    if (eco_.load()) {
        std::fputs((linha + u'\n').toLocal8Bit().constData(), stdout);
        // Flushed at once, as output to a pipe or file would otherwise sit in the buffer.
        std::fflush(stdout);
    }
    // Queued also on the object's own thread: a device handler opening an alarm is never
    // re-entered by the window's repaint.
    QMetaObject::invokeMethod(this, &AlarmesEstacao::alterados, Qt::QueuedConnection);
}

}  // namespace esteira::station
