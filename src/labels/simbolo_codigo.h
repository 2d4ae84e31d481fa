#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QPainter;
class QPointF;

// Barcode symbols as a grid of modules, encoded by libzint, for painting at any size.
namespace esteira::labels {

enum class TipoSimbolo { Code128, Gs1_128, Ean13, Interleaved2de5, DataMatrix, QrCode };

struct PedidoSimbolo {
    TipoSimbolo tipo = TipoSimbolo::Code128;
    // Code 128 and the 2D codes: the bytes as they are. GS1-128: element strings with their
    // application identifiers in parentheses, "(01)17890001200004(3102)001234".
    QByteArray dados;
    bool digitoVerificador = false;  // Interleaved 2 of 5: append a mod-10 check digit
    char correcaoQr = 'M';           // QR error correction: L, M, Q or H
};

struct SimboloCodigo {
    int colunas = 0;
    int linhas = 0;        // 1 for the linear codes
    QList<bool> modulos;   // row after row, true = dark
    QString textoLegivel;  // the human-readable line the encoder gives (check digits included)
    QString aviso;         // what the encoder warned about, when it still encoded

    bool escuro(int linha, int coluna) const { return modulos[linha * colunas + coluna]; }
};

// The symbol; none when the data cannot be encoded, with the encoder's reason in `erro`.
// GS1 data is checked (application identifiers, lengths, GTIN check digits); data that fails
// the check is still encoded unchecked, the reason going to `aviso`, as a printer does.
std::optional<SimboloCodigo> CodificarSimbolo(const PedidoSimbolo& pedido, QString* erro);

// Paints the dark modules in black, squares of `modulo` pixels from `canto` (top left).
void PintarModulos(QPainter& pintor, const SimboloCodigo& simbolo, QPointF canto, double modulo);

}  // namespace esteira::labels
