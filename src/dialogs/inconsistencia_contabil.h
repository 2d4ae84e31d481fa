#pragma once

#include <QString>
#include <memory>

#include "dialogs/relatorio.h"
#include "dialogs/single_form5.h"

class QLabel;
class QPainter;
class QPushButton;
class QTableView;
class QStandardItemModel;

namespace esteira::db {
class Query;
}

namespace esteira::dialogs {

// "Inconsistências Contábeis": the accounting inconsistencies the server recorded, with their
// printed report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    // Takes the current company's name and today's period from the database.
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Closes and reopens Q_Inconsistencia and fills the grid.
    void Q_Inconsistencia_Reabrir();
    int quantidadeLinhas() const;
    // Sends the report to the default printer.
    void B_ImprimeClick();
    // Paints the report onto a device of the given page size (in device pixels), one page per
    // call of novaPagina.
    void DesenharRelatorio(QPainter& pintor, const QRect& pagina,
                           const std::function<void()>& novaPagina) const;

    QString sEmpresaContabil;
    QString sPeriodoContabil;
    std::unique_ptr<db::Query> Q_Inconsistencia;
    QTableView* cxGrid1;
    QLabel* lblTotal;
    QPushButton* B_Imprime;
    // The printed report (A4) on the rows of Q_Inconsistencia.
    std::unique_ptr<RelatorioImprimivel> Relatorio;

private:
    QStandardItemModel* modelo_;
};

}  // namespace esteira::dialogs
