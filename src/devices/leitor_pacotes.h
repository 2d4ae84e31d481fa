#pragma once

#include <QString>
#include <QStringList>

namespace esteira::devices {

// Cuts the text a serial device sends into packets between a start string and a stop string,
// both left out of the packet.
//
// - With a start string, everything before it is dropped; without one a packet starts with
//   the first character after the previous packet.
// - With a stop string, a packet ends there.
// - Without a stop string a packet ends where the next start string begins, or when the line
//   falls quiet (terminarPorSilencio, called by the port's idle timer). Cutting a packet at an
//   arbitrary read boundary would hand the parser half a weight.
// - The buffer never holds more than kLimite characters: a device that never sends the
//   expected strings has the packet in progress dropped, and memory stays bounded.
class LeitorPacotes {
public:
    static constexpr qsizetype kLimite = 4096;

    void definirDelimitadores(const QString& inicio, const QString& fim);
    const QString& inicio() const { return inicio_; }
    const QString& fim() const { return fim_; }

    // Adds received text and returns the packets it completes, in order.
    QStringList receber(const QString& texto);
    // The line fell quiet: without a stop string, what is held after the start is a packet.
    QStringList terminarPorSilencio();
    // Whether something waits for the quiet period (only meaningful without a stop string).
    bool aguardandoSilencio() const;
    void limpar();

private:
    QString inicio_;
    QString fim_;
    QString buffer_;
    bool dentroPacote_ = false;  // the start string has been seen (always so without one)
};

}  // namespace esteira::devices
