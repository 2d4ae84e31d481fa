/*
 * Saves the basic settings of a serial port as text in an INI file and reads them back into a
 * ConfiguracaoPorta. Both directions find the file through caminhoArquivo and do nothing when it
 * yields no path. They share the key names and the English value words, so a word changed on one
 * side has to change on the other. Loading edits the caller's structure field by field, and the
 * values already in it serve as defaults for missing keys.
 */
#include "porta_ini.h"

#include <QDir>
#include <QSettings>
#include <optional>

#include "log_dispositivos.h"

namespace esteira::devices {

namespace {

// A folder of blanks counts as not given and selects PastaTemporaria(). The empty return tells
// both callers to skip the file. QDir::filePath adds the separator when needed, so "/tmp/x" and
// "/tmp/x/" both give "/tmp/x/PORT.INI".
QString caminhoArquivo(const QString& pasta, const QString& arquivo) {
    const QString base = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
    if (base.isEmpty()) return {};
    return QDir(base).filePath(arquivo);
}

}  // namespace

void GravarConfiguracaoPorta(const ConfiguracaoPorta& c, const QString& secao, const QString& pasta,
                             const QString& arquivo) {
    const QString caminho = caminhoArquivo(pasta, arquivo);
    if (caminho.isEmpty()) return;

    QSettings ini(caminho, QSettings::IniFormat);
    if (!secao.isEmpty()) ini.beginGroup(secao);
    ini.setValue(QStringLiteral("Port"), c.porta);
    // A rate outside the standard list is split over two keys, since the reader accepts a number
    // in BaudRate only when it is in kBaudRatesPadrao. A CustomBaudRate left from an earlier save
    // does no harm, because it is read only when BaudRate says Custom.
    if (kBaudRatesPadrao.contains(c.baudRate)) {
        ini.setValue(QStringLiteral("BaudRate"), QString::number(c.baudRate));
    } else {
        ini.setValue(QStringLiteral("BaudRate"), QStringLiteral("Custom"));
        ini.setValue(QStringLiteral("CustomBaudRate"), QString::number(c.baudRate));
    }
    // The enum value is the array index here and in the two tables below, so each table must keep
    // the order of its enum and grow with it.
    static const char* const bitsParada[] = {"1", "1.5", "2"};
    ini.setValue(QStringLiteral("StopBits"), QLatin1String(bitsParada[int(c.bitsParada)]));
    ini.setValue(QStringLiteral("DataBits"), QString::number(c.bitsDados));
    static const char* const paridades[] = {"None", "Odd", "Even", "Mark", "Space"};
    ini.setValue(QStringLiteral("Parity"), QLatin1String(paridades[int(c.paridade)]));
    static const char* const fluxos[] = {"None", "Hardware", "Software", "Custom"};
    ini.setValue(QStringLiteral("FlowControl"), QLatin1String(fluxos[int(c.controleFluxo)]));
    if (!secao.isEmpty()) ini.endGroup();
    // QSettings delays its writing; sync() forces it now, so that status() can report a failure.
    ini.sync();
    if (ini.status() != QSettings::NoError) qCInfo(lcSerial) << "PORT.INI not written:" << caminho;
}

void CarregarConfiguracaoPorta(ConfiguracaoPorta& c, const QString& secao, const QString& pasta,
                               const QString& arquivo) {
    const QString caminho = caminhoArquivo(pasta, arquivo);
    if (caminho.isEmpty()) return;
    QSettings ini(caminho, QSettings::IniFormat);
    if (!secao.isEmpty()) ini.beginGroup(secao);
    // Tells a missing key (nullopt, the setting stays) from a key present with a bad value (the
    // fallback applies).
    const auto ler = [&ini](const char* chave) -> std::optional<QString> {
        const QVariant valor = ini.value(QLatin1String(chave));
        if (!valor.isValid()) return std::nullopt;
        return valor.toString().trimmed();
    };
    const auto igual = [](const QString& a, const char* b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };

    if (const auto v = ler("Port")) c.porta = *v;
    if (const auto v = ler("BaudRate")) {
        if (igual(*v, "Custom")) {
            bool ok = false;
            const qint32 taxa =
                ini.value(QStringLiteral("CustomBaudRate"), 9600).toString().toInt(&ok);
            // Text that is no number, zero and negative rates give 9600, as does a missing
            // CustomBaudRate.
            c.baudRate = ok && taxa > 0 ? taxa : 9600;
        } else {
            bool ok = false;
            const qint32 taxa = v->toInt(&ok);
            c.baudRate = ok && kBaudRatesPadrao.contains(taxa) ? taxa : 9600;
        }
    }
    if (const auto v = ler("StopBits")) {
        c.bitsParada = *v == u"1.5" ? BitsParadaPorta::UmEMeio
                       : *v == u"2" ? BitsParadaPorta::Dois
                                    : BitsParadaPorta::Um;
    }
    if (const auto v = ler("DataBits")) {
        bool ok = false;
        const int bits = v->toInt(&ok);
        // For example "7" gives 7, while "9" and "abc" give 8.
        c.bitsDados = ok && bits >= 5 && bits <= 8 ? bits : 8;
    }
    if (const auto v = ler("Parity")) {
        c.paridade = igual(*v, "Odd")     ? ParidadePorta::Impar
                     : igual(*v, "Even")  ? ParidadePorta::Par
                     : igual(*v, "Mark")  ? ParidadePorta::Marca
                     : igual(*v, "Space") ? ParidadePorta::Espaco
                                          : ParidadePorta::Nenhuma;
    }
    // Unlike parity, an unknown word here ends as Custom, so "None" needs its own test.
    if (const auto v = ler("FlowControl")) {
        c.controleFluxo = igual(*v, "Hardware")   ? ControleFluxoPorta::Hardware
                          : igual(*v, "Software") ? ControleFluxoPorta::Software
                          : igual(*v, "None")     ? ControleFluxoPorta::Nenhum
                                                  : ControleFluxoPorta::Custom;
    }
}

}  // namespace esteira::devices
