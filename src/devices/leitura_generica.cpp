/*
 * Runs one weighing step: waits, lets the scale object parse the text, then passes the weight back
 * as a number and as text. PesagemGenerica is copied, but its two references still reach the
 * caller's scale and weight.
 */
#include "leitura_generica.h"

#include <QThread>
#include <exception>

#include "host/canal_operador.h"
#include "regional/regional.h"

namespace esteira::devices {

QString LeituraGenerica(PesagemGenerica pesagem, const QString& vString) {
    QString resultado;
    if (!pesagem.pesagemAtiva) return resultado;
    try {
        pesagem.Peso_Gravar = 0;
        // Negative waits are skipped; cast to unsigned they would become enormous sleeps.
        if (pesagem.TempoEspera > 0)
            QThread::msleep(static_cast<unsigned long>(pesagem.TempoEspera));
        pesagem.objBalanca.processarString(vString);
        pesagem.Peso_Gravar = pesagem.objBalanca.FPeso;
        resultado = regional::formatNumber(pesagem.objBalanca.FPeso);
    } catch (const std::exception& erro) {
        resultado.clear();
        host::mostrarAviso({QStringLiteral("Erro"),
                            QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                                host::MensagemExcecao(erro),
                            host::IconeAviso::Erro});
    }
    return resultado;
}

}  // namespace esteira::devices
