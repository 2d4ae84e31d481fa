#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace esteira::test {

// A label printer on loopback TCP: accepts connections one after another and keeps the bytes of
// each until its peer closes. It listens on a port the system chooses, or on the one given (a
// printer that comes back where it was).
class ImpressoraTcpTeste {
public:
    explicit ImpressoraTcpTeste(quint16 porta = 0);
    ~ImpressoraTcpTeste();

    quint16 porta() const { return porta_; }
    QString endereco() const;  // "tcp://127.0.0.1:<porta>"
    // Waits (at most limiteMs) until n connections have closed; returns the bytes of all closed
    // connections so far.
    QList<QByteArray> aguardarConexoes(int n, int limiteMs = 30000);
    QList<QByteArray> conexoes();

private:
    void atender();

    int escuta_ = -1;
    int despertar_[2] = {-1, -1};
    quint16 porta_ = 0;
    std::mutex mutex_;
    std::condition_variable mudou_;
    QList<QByteArray> recebidos_;  // guarded by mutex_
    std::thread thread_;
};

// A loopback port on which nobody listens.
quint16 portaFechada();

// A private print server: cupsd with its own configuration and socket in a temporary folder, a
// raw queue "etiquetas" sending to the given TCP printer, set as the default; CUPS_SERVER points
// to it while the object lives.
class ServidorCupsTeste {
public:
    explicit ServidorCupsTeste(quint16 portaImpressora);
    ~ServidorCupsTeste();

    bool iniciado() const { return iniciado_; }
    const QString& erro() const { return erro_; }
    QString socket() const;

private:
    bool executar(const QStringList& argumentos);

    QTemporaryDir pasta_;
    QProcess cupsd_;
    bool iniciado_ = false;
    QString erro_;
    QByteArray cupsServerAnterior_;
};

}  // namespace esteira::test
