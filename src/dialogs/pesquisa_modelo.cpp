/*
 * Holds one result set and presents it to the grid, translating grid columns into result columns
 * and keeping a tick for each row. definir replaces everything at once, and the other methods rely
 * on what it sets up: marcas_ has one entry per row, and colunas_ holds positions in the current
 * result. colunaResultado is the translation the cell methods share, its -1 standing for the tick
 * column. The ticks live only here, so loading a new result drops those the user made.
 */
#include "dialogs/pesquisa_modelo.h"

#include <QColor>

#include "db/field.h"

namespace esteira::dialogs::pesquisa {

ModeloPesquisa::ModeloPesquisa(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

// A flag column read as 1 or 0, whether the engine gives a number, a Boolean or a digit.
bool valorIgual(const QVariant& valor, int esperado) {
    // Null is neither 1 nor 0: such a row is not ticked, and it is not inactive either.
    if (valor.isNull()) return false;
    // A Boolean turns into the text "true" or "false", which would never equal a digit, so it is
    // compared as a number.
    if (valor.typeId() == QMetaType::Bool) return int(valor.toBool()) == esperado;
    return valor.toString().trimmed() == QString::number(esperado);
}

// "1" ticks a row.
bool valorMarcado(const QVariant& valor) {
    return valorIgual(valor, 1);
}

}  // namespace

void ModeloPesquisa::definir(db::ResultSet resultado, QList<int> colunas, bool comSelecao,
                             int colunaSel, int colunaAtivo, bool colorirInativos) {
    // Rows, columns and ticks change together between begin and end of the reset, so that the view
    // never reads new rows with old column positions.
    beginResetModel();
    resultado_ = std::move(resultado);
    colunas_ = std::move(colunas);
    comSelecao_ = comSelecao;
    colunaAtivo_ = colunaAtivo;
    colorirInativos_ = colorirInativos;
    marcas_.assign(resultado_.rows.size(), false);
    // The ticks start from the SEL column when the result has one: a row with "1" there starts
    // ticked, while one with "0" or null does not.
    if (colunaSel >= 0) {
        for (size_t i = 0; i < resultado_.rows.size(); ++i)
            marcas_[i] = valorMarcado(resultado_.rows[i].value(colunaSel));
    }
    endResetModel();
}

void ModeloPesquisa::limpar() {
    // comSelecao_ is kept, so an emptied model still has its tick column if it had one.
    definir({}, {}, comSelecao_, -1, -1, false);
}

// With the tick column shown and colunas_ = {1, 3}, grid column 0 gives -1, 1 gives 1 and 2 gives
// 3. Without it, grid column 0 gives 1. A column past the end also gives -1.
int ModeloPesquisa::colunaResultado(int coluna) const {
    if (comSelecao_) --coluna;
    return coluna >= 0 && coluna < colunas_.size() ? colunas_[coluna] : -1;
}

bool ModeloPesquisa::marcada(int linha) const {
    return linha >= 0 && size_t(linha) < marcas_.size() && marcas_[size_t(linha)];
}

void ModeloPesquisa::marcar(int linha, bool valor) {
    if (linha < 0 || size_t(linha) >= marcas_.size()) return;
    marcas_[size_t(linha)] = valor;
    const QModelIndex celula = index(linha, 0);
    // The display role is included because data also gives the tick as the text "1" or "0".
    emit dataChanged(celula, celula, {Qt::CheckStateRole, Qt::DisplayRole});
}

void ModeloPesquisa::marcarTodas() {
    // assign keeps the size, and with it the one-entry-per-row rule.
    marcas_.assign(marcas_.size(), true);
    avisarMarcas();
}

void ModeloPesquisa::desmarcarTodas() {
    marcas_.assign(marcas_.size(), false);
    avisarMarcas();
}

void ModeloPesquisa::inverterMarcas() {
    for (size_t i = 0; i < marcas_.size(); ++i)
        marcas_[i] = !marcas_[i];
    avisarMarcas();
}

void ModeloPesquisa::avisarMarcas() {
    // Without rows the last index would be row -1, which is no valid range to announce.
    if (marcas_.empty()) return;
    emit dataChanged(index(0, 0), index(int(marcas_.size()) - 1, 0),
                     {Qt::CheckStateRole, Qt::DisplayRole});
}

QList<int> ModeloPesquisa::linhasMarcadas() const {
    QList<int> linhas;
    for (size_t i = 0; i < marcas_.size(); ++i) {
        if (marcas_[i]) linhas.append(int(i));
    }
    return linhas;
}

bool ModeloPesquisa::inativa(int linha) const {
    // With no active column (-1) no row counts as inactive.
    if (colunaAtivo_ < 0 || linha < 0 || size_t(linha) >= resultado_.rows.size()) return false;
    return valorIgual(resultado_.rows[size_t(linha)].value(colunaAtivo_), 0);
}

int ModeloPesquisa::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent has zero rows; columnCount follows the same rule.
    return parent.isValid() ? 0 : int(resultado_.rows.size());
}

int ModeloPesquisa::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(colunas_.size()) + (comSelecao_ ? 1 : 0);
}

QVariant ModeloPesquisa::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int linha = index.row();
    const int coluna = colunaResultado(index.column());
    // Handled before the tick column is told apart, so that the tick cell of an inactive row turns
    // red too.
    if (role == Qt::ForegroundRole) {
        if (colorirInativos_ && inativa(linha)) return QColor(Qt::red);
        return QColor(Qt::black);
    }
    if (coluna < 0) {
        if (role == Qt::CheckStateRole) return marcada(linha) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return marcada(linha) ? QStringLiteral("1") : QStringLiteral("0");
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    const auto& valores = resultado_.rows[size_t(linha)];
    // value gives null for a row shorter than the column list, whereas columns is indexed directly
    // and needs a position that exists. The column's kind decides how the value is written as
    // text.
    return db::Field(valores.value(coluna), resultado_.columns[coluna].kind).asString();
}

bool ModeloPesquisa::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the tick can be changed; data cells are refused.
    if (!index.isValid() || role != Qt::CheckStateRole || colunaResultado(index.column()) >= 0)
        return false;
    marcar(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ModeloPesquisa::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Lets a click toggle the tick through setData. The grid's NoEditTriggers stops editors from
    // opening but not check boxes.
    if (index.isValid() && colunaResultado(index.column()) < 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ModeloPesquisa::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int coluna = colunaResultado(section);
    if (coluna < 0) return QStringLiteral("SEL");
    return resultado_.columns.value(coluna).name;
}

}  // namespace esteira::dialogs::pesquisa
