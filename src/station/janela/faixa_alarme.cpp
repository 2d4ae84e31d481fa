/*
 * Shows the open alarms as a bold red band, rebuilding its whole text whenever the alarm set
 * signals a change; the alarm set must outlive the label, which keeps a reference to it.
 */
#include "station/janela/faixa_alarme.h"

#include "station/comum/alarmes_estacao.h"

namespace esteira::station {

FaixaAlarme::FaixaAlarme(const AlarmesEstacao& alarmes, QWidget* parent)
    : QLabel(parent), alarmes_(alarmes) {
    setAutoFillBackground(true);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, QColor(204, 0, 0));
    paleta.setColor(QPalette::WindowText, Qt::white);
    setPalette(paleta);
    QFont fonte = font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 4);
    setFont(fonte);
    setMargin(6);
    setWordWrap(true);
    // Alarm text is shown literally, so markup characters in a detail are not interpreted.
    setTextFormat(Qt::PlainText);
    connect(&alarmes_, &AlarmesEstacao::alterados, this, &FaixaAlarme::atualizar);
    // Picks up alarms already open, and hides the band if there are none.
    atualizar();
}

void FaixaAlarme::atualizar() {
    QStringList linhas;
    for (const Alarme& a : alarmes_.abertos())
        linhas.append(QStringLiteral("⚠ %1 — desde %2")
                          .arg(a.texto(), a.desde.toString(QStringLiteral("dd/MM hh:mm:ss"))));
    setText(linhas.join(u'\n'));
    setToolTip(text());
    setVisible(!linhas.isEmpty());
}

}  // namespace esteira::station
