#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <optional>

#include "dialogs/relatorio.h"
#include "host/catalogo_erros.h"

class QWidget;

namespace esteira::station {

// "Tabela de Erros do PLC / ERP": the error catalogue as a printed table on Letter paper, with
// the company logo in its header and "Página n de m" in its footer; each code is printed as a
// DataMatrix symbol above its text, for scanning at the line. Owned by the station
// window, so the logo is read from the database once per window.
class RelatorioTabelaErros : public QObject, public dialogs::RelatorioImprimivel {
    Q_OBJECT
public:
    explicit RelatorioTabelaErros(QObject* parent = nullptr);

    QPageLayout LayoutPagina() const override;
    // Reads the company logo the first time (a failure leaves the header without it), then
    // paints the pages.
    void Desenhar(QPrinter& impressora) override;

    // The rows the table prints: the catalogue's report rows (every code but ERROR_0023).
    QList<host::LinhaTabelaErros> Linhas;
    // Time printed in the footer; the time the painting starts when null.
    QDateTime DataImpressao;
    // Header image once read: none when the company has no readable logo.
    const std::optional<QImage>& Logotipo() const { return logotipo_; }

private:
    bool logotipoLido_ = false;
    std::optional<QImage> logotipo_;
};

// Fixed caption of the table's footer.
extern const char* const kRodapeTabelaErros;

// The station window's error-table button: shows the window's error table in a report preview
// owned by janela, freed afterwards also when the preview fails (its error then leaves this
// function for the window's handler guard).
void btnTabelaErrosClick(QWidget* janela);

}  // namespace esteira::station
