/*
 * Shows a line's counters and lets the operator pick a rejection code as a filter. mostrar
 * rewrites the labels and rebuilds the code list from a fresh set of counters, then marcarFiltro
 * selects the active filter's row again. A click goes through escolher, which stores the filter
 * and emits filtroAlterado. The filter lives in filtro_, apart from the list, so it survives each
 * refresh.
 */
#include "station/janela/painel_contadores.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "regional/regional.h"

namespace esteira::station {

namespace {

QLabel* valor(QWidget* pai, const char* nome) {
    auto* l = new QLabel(pai);
    l->setObjectName(QString::fromLatin1(nome));
    QFont fonte = l->font();
    fonte.setBold(true);
    l->setFont(fonte);
    return l;
}

}  // namespace

PainelContadores::PainelContadores(QWidget* parent) : QWidget(parent) {
    gravadas_ = valor(this, "lblGravadas");
    rejeitadas_ = valor(this, "lblRejeitadas");
    peso_ = valor(this, "lblPesoLiquido");
    ritmo_ = valor(this, "lblCaixasMinuto");
    ultima_ = valor(this, "lblUltimaCaixa");
    codigos_ = new QListWidget(this);
    codigos_->setObjectName(QStringLiteral("lstRejeicoes"));
    codigos_->setToolTip(QStringLiteral("Clique em um código para filtrar a grade"));

    auto* formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Caixas gravadas:"), gravadas_);
    formulario->addRow(QStringLiteral("Rejeitadas:"), rejeitadas_);
    formulario->addRow(QStringLiteral("Peso líquido:"), peso_);
    formulario->addRow(QStringLiteral("Caixas/min (10 min):"), ritmo_);
    formulario->addRow(QStringLiteral("Última caixa:"), ultima_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(formulario);
    layout->addWidget(codigos_, 1);

    connect(codigos_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString codigo = item->data(Qt::UserRole).toString();
        // Clicking the active code again clears the filter, which moves the selection back to the
        // row for all records.
        escolher(codigo == filtro_ ? QString() : codigo);
    });
    limpar();
}

void PainelContadores::mostrar(const ContadoresLinha& c) {
    contadores_ = c;
    gravadas_->setText(QString::number(c.gravadas));
    rejeitadas_->setText(QString::number(c.rejeitadas));
    peso_->setText(regional::formatNumber(c.pesoLiquidoKg, QStringLiteral("#,##0.000")) +
                   QStringLiteral(" kg"));
    ritmo_->setText(regional::formatNumber(c.caixasPorMinuto, QStringLiteral("0.0")));
    ultima_->setText(c.ultimaCaixa.isValid() ? c.ultimaCaixa.toString(QStringLiteral("HH:mm:ss"))
                                             : QStringLiteral("-"));
    codigos_->clear();
    auto* todos = new QListWidgetItem(QStringLiteral("Todos os registros"), codigos_);
    // The empty code stands for no filter, so this row matches an empty filtro_.
    todos->setData(Qt::UserRole, QString());
    for (const RejeicoesCodigo& r : c.porCodigo) {
        // The count is padded to five characters, so 7 and 1234 line up on the right in a
        // fixed-width font.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2 - %3").arg(r.caixas, 5).arg(r.codigo, r.texto), codigos_);
        item->setData(Qt::UserRole, r.codigo);
        item->setToolTip(r.texto);
    }
    marcarFiltro();
}

void PainelContadores::marcarFiltro() {
    // If the filtered code is not in the new list no row is selected, but the filter stays in
    // force. Selecting a row here does not emit itemClicked, so a refresh cannot toggle the
    // filter.
    for (int i = 0; i < codigos_->count(); ++i)
        if (codigos_->item(i)->data(Qt::UserRole).toString() == filtro_) codigos_->setCurrentRow(i);
}

void PainelContadores::limpar() {
    // Default counters give zeros, a dash for the last box and only the row for all records;
    // filtro_ is left alone.
    mostrar({});
}

void PainelContadores::escolher(const QString& codigo) {
    // An unchanged filter emits nothing, which spares listeners a needless reload.
    if (codigo == filtro_) return;
    filtro_ = codigo;
    marcarFiltro();
    emit filtroAlterado(filtro_);
}

}  // namespace esteira::station
