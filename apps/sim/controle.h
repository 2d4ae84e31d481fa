#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>

namespace esteira::sim {

class Simulador;

// Where command lines come from: standard input (replies on standard output) and, when asked,
// a loopback control port (replies on the same connection, any number of connections).
class Controle : public QObject {
    Q_OBJECT
public:
    explicit Controle(Simulador& simulador, QObject* parent = nullptr);

    void lerEntradaPadrao();
    bool escutar(quint16 porta, QString& erro);
    quint16 porta() const { return servidor_.serverPort(); }
    bool escutando() const { return servidor_.isListening(); }

signals:
    // Standard input closed.
    void entradaFechada();

private:
    void lerStdin();
    void aceitar();

    Simulador& simulador_;
    QSocketNotifier* stdin_ = nullptr;
    QByteArray pendenteStdin_;
    QTcpServer servidor_;
};

// Writes one line to standard output at once.
void escreverLinha(const QString& linha);

}  // namespace esteira::sim
