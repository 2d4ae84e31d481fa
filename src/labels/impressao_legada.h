#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "db/result_set.h"

namespace esteira::db {
class Connection;
}

// Field-list layouts: the label is an ordered list of records, each an ordered list of fields
// (a constant or a column of the layout's data query, with a mask, a width and a blank-removal
// switch). The data query runs as stored; every field is formatted here, so no statement is
// ever built from what the fields hold.
namespace esteira::labels {

struct CampoLegado {
    int registro = 0;   // order of the field's record
    QString tipo;       // "V" column, "U" column holding hexadecimal UTF-16 text, else constant
    QString formato;    // number or date mask
    QVariant tamanho;   // width in a fixed record
    QVariant conteudo;  // the constant, or the column's name
    bool eliminaEspaco = false;
    bool fixo = false;
};

// The layout's fields in record order, then field order.
std::vector<CampoLegado> lerCamposLegados(double idLayout, db::Connection& conexao);

// A UNICODE field sends the whole label straight to the port instead of through a file.
bool layoutDireto(const std::vector<CampoLegado>& campos);

struct EtiquetaLegada {
    bool direta = false;
    QStringList linhas;  // file mode: one per record of each row, trimmed
    QString texto;       // direct mode: every value of every row, without separators
};

// The label for the data rows. A field's value: a constant as written; a number or date column
// through its mask (mascara_oracle.h); a text column as text, made safe for ZPL; a column of any
// other type contributes nothing. Empty text counts as null. In a fixed record a field without
// blank removal is padded with blanks (a null becomes blanks) or cut to its width (a number is
// trimmed first); with blank removal it is trimmed of blanks. In file mode the fields of one
// record make one line, written trimmed of blanks and control characters; a layout without
// fields gives one empty line per row. Raises ErroEtiqueta for a column the data query lacks, a
// bad width or a bad mask.
EtiquetaLegada montarEtiquetaLegada(const std::vector<CampoLegado>& campos,
                                    const db::ResultSet& dados);

}  // namespace esteira::labels
