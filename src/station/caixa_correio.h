#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

namespace esteira::station {

// One device's mailbox: the last text its receive event delivered, overwritten by each new
// text, read and cleared by the reading thread. Safe between the UI thread and the reader.
class TCaixaCorreio {
public:
    void escrever(const QString& texto);
    QString ler() const;
    // Reads and clears.
    QString tomar();
    void limpar();
    // Waits until the box holds a non-empty text or the deadline passes; true when it does.
    bool esperar(QDeadlineTimer prazo);

private:
    mutable QMutex mutex_;  // guards texto_
    QWaitCondition chegou_;
    QString texto_;
};

}  // namespace esteira::station
