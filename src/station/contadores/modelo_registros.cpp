/*
 * Feeds a table view from a paged query result, held as one growing result set plus a map from
 * grid column to result column. A reload clears the grid, fetches the first page and resets the
 * model, which rebuilds the map by column name. When the view reaches the end it calls
 * canFetchMore and fetchMore, which ask the same page function for the rows after the last id held
 * and append them. Cells are formatted on demand in data, so the stored rows keep their raw values
 * for valor.
 */
#include "station/contadores/modelo_registros.h"

#include <QDateTime>

#include "db/field.h"
#include "host/guarda_evento.h"
#include "protocolos/leitura_linha.h"
#include "regional/regional.h"
#include "station/contadores/cor_erro.h"

namespace esteira::station {

ModeloRegistros::ModeloRegistros(QObject* parent) : QAbstractTableModel(parent) {
    colunas_ = {
        {QStringLiteral("Registro"), QStringLiteral("data_criacao"), false},
        {QStringLiteral("Serial"), QStringLiteral("id_pre_etiqueta"), false},
        {QStringLiteral("Produto"), QStringLiteral("codigo_produto"), false},
        {QStringLiteral("Descrição"), QStringLiteral("descproduto"), false},
        {QStringLiteral("Peso Bruto"), QStringLiteral("peso"), true},
        {QStringLiteral("Tara"), QStringLiteral("tara"), true},
        {QStringLiteral("Peso Liquido"), QStringLiteral("peso_liquido"), true},
        {QStringLiteral("Qtd"), QStringLiteral("qtd_pecas"), false},
        {QStringLiteral("OP"), QStringLiteral("op"), false},
        {QStringLiteral("Número"), QStringLiteral("numero_caixa"), false},
        {QStringLiteral("Mensagem"), QStringLiteral("mensagem"), false},
    };
    // definirResultado assigns these entries by position, so the list must have one per grid
    // column before the first result arrives.
    for (qsizetype i = 0; i < colunas_.size(); ++i)
        indices_.append(-1);
}

void ModeloRegistros::definirPaginas(Pagina pagina, int linhasPorPagina) {
    // The old rows and page function go first: if the first page throws, the grid stays empty with
    // no paging left over, instead of showing records of the previous query.
    limpar();
    db::ResultSet primeira = pagina(QVariant());
    // Must be worked out before primeira is moved from, and before the reset, so that a view
    // asking canFetchMore during the reset gets the answer for the new rows. With pages of 200,
    // 200 rows mean there may be more and 137 mean the end.
    haMais_ = qsizetype(primeira.rows.size()) >= linhasPorPagina;
    pagina_ = std::move(pagina);
    linhasPorPagina_ = linhasPorPagina;
    definirResultado(std::move(primeira));
}

bool ModeloRegistros::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && haMais_;
}

void ModeloRegistros::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Stop first: a failing page is not asked for again on every repaint.
    haMais_ = false;
    // The rows are newest first, so the last one holds the oldest id and is the starting point of
    // the next page. haMais_ was set by a full page, so with a positive page size there is a last
    // row; the query must return this id column.
    const QVariant ultimo = resultado_.rows.back().value(
        resultado_.columnIndex(QStringLiteral("id_producao_automatica")));
    host::ExecutarProtegido([&] {
        db::ResultSet proxima = pagina_(ultimo);
        if (proxima.rows.empty()) return;
        const int inicio = rowCount();
        // The last index is inclusive: with 200 rows held and 50 arriving, rows 200 to 249 are
        // announced. An empty page has to return earlier, since it would give a last index below
        // the first.
        beginInsertRows({}, inicio, inicio + int(proxima.rows.size()) - 1);
        // Only rows are taken over, and the column map is not rebuilt, so each page must have its
        // columns in the order of the first.
        for (auto& linha : proxima.rows)
            resultado_.rows.push_back(std::move(linha));
        endInsertRows();
        haMais_ = qsizetype(proxima.rows.size()) >= linhasPorPagina_;
    });
}

void ModeloRegistros::definirResultado(db::ResultSet resultado) {
    beginResetModel();
    resultado_ = std::move(resultado);
    for (qsizetype i = 0; i < colunas_.size(); ++i) {
        // A column missing from the result is marked here and its cells stay blank, rather than
        // making the load fail.
        indices_[i] = resultado_.columnIndex(colunas_[i].campo);
    }
    indiceMensagem_ = resultado_.columnIndex(QStringLiteral("mensagem"));
    indiceLeitura_ = resultado_.columnIndex(QStringLiteral("string_plc"));
    endResetModel();
}

void ModeloRegistros::limpar() {
    pagina_ = nullptr;
    haMais_ = false;
    definirResultado({});
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ModeloRegistros::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(resultado_.rows.size());
}

int ModeloRegistros::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(colunas_.size());
}

QVariant ModeloRegistros::valor(int linha, const QString& campo) const {
    const int indice = resultado_.columnIndex(campo);
    if (linha < 0 || linha >= rowCount() || indice < 0) return {};
    return resultado_.rows[size_t(linha)].value(indice);
}

QVariant ModeloRegistros::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const auto& linha = resultado_.rows[size_t(index.row())];
    // Answered before the cell's own column is looked up, so the whole row is coloured, including
    // grid columns the result lacks.
    if (role == Qt::BackgroundRole) {
        if (indiceMensagem_ < 0) return {};
        const QColor cor = CorCodigoErro(CodigoErroMensagem(linha.value(indiceMensagem_)));
        return cor.isValid() ? QVariant(cor) : QVariant();
    }
    const int indice = indices_[index.column()];
    if (indice < 0) return {};
    const db::Field campo(linha.value(indice), resultado_.columns[indice].kind);
    if (role == Qt::TextAlignmentRole) {
        return campo.kind() == db::FieldKind::Number ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    const Coluna& coluna = colunas_[index.column()];
    // A rejected box (no entry lot) shows the weight it was read with, when its reading has one.
    if (coluna.campo == u"peso_liquido" && indiceLeitura_ >= 0 && indiceMensagem_ >= 0 &&
        !linha.value(indiceMensagem_).toString().isEmpty() &&
        linha.value(resultado_.columnIndex(QStringLiteral("numero_caixa"))).isNull()) {
        // This comes before the null check below, so the weight read can appear even where the
        // row's net weight is null. The reading is in grams: 12345 is shown as 12.345 kg. Without
        // a weight in the reading the cell falls through to its stored value.
        if (const auto gramas =
                devices::protocolos::pesoDaLeitura(linha.value(indiceLeitura_).toString())) {
            if (role == Qt::ToolTipRole) return QStringLiteral("Peso lido na leitura rejeitada");
            if (role == Qt::DisplayRole)
                return regional::formatNumber(*gramas / 1000.0, QStringLiteral("#,##0.000"));
        }
    }
    if (campo.isNull()) return {};
    // The message column takes what width is left: its whole text is in the tooltip.
    if (role == Qt::ToolTipRole && int(indice) == indiceMensagem_) return campo.asString();
    if (role != Qt::DisplayRole) return {};
    // Weights must be caught before the general number case, which would format them without the
    // fixed three decimals.
    if (coluna.peso) return regional::formatNumber(campo.asFloat(), QStringLiteral("#,##0.000"));
    if (coluna.campo == u"data_criacao") {
        return campo.asDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    if (campo.kind() == db::FieldKind::Number) return regional::formatNumber(campo.asFloat());
    return campo.asString();
}

QVariant ModeloRegistros::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < colunas_.size()) {
        return colunas_[section].titulo;
    }
    // Row headers and other roles keep Qt's defaults, such as row numbers starting at 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace esteira::station
