#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "db/result_set.h"

namespace esteira::station {

// The record grid's rows (MainTable): read-only, formatted as the grid shows them, each row
// painted with the colour of its message's error code. A day can hold tens of thousands of
// records and the grid reloads after every box, so the rows come a page at a time, newest first:
// the first page on reload, the next ones as the view scrolls to them.
class ModeloRegistros : public QAbstractTableModel {
    Q_OBJECT
public:
    // The page of records older than the given id (null: the newest), newest first, at most
    // linhasPorPagina rows; a shorter page is the last.
    using Pagina = std::function<db::ResultSet(const QVariant& idAnterior)>;

    explicit ModeloRegistros(QObject* parent = nullptr);

    // Resets the grid and loads the first page; a failure of that page reaches the caller.
    void definirPaginas(Pagina pagina, int linhasPorPagina);
    void limpar();

    bool canFetchMore(const QModelIndex& parent = {}) const override;
    // The next page; a failure goes to the installed exception handler and ends the paging.
    void fetchMore(const QModelIndex& parent = {}) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Raw value of a row's field by column name (null when absent).
    QVariant valor(int linha, const QString& campo) const;

private:
    void definirResultado(db::ResultSet resultado);

    struct Coluna {
        QString titulo;
        QString campo;
        bool peso;  // ",0.000;-,0.000"
    };
    QList<Coluna> colunas_;
    QList<int> indices_;  // column of the result for each grid column (-1 when absent)
    int indiceMensagem_ = -1;
    int indiceLeitura_ = -1;  // string_plc: a rejected box's weight as read
    db::ResultSet resultado_;
    Pagina pagina_;
    int linhasPorPagina_ = 0;
    bool haMais_ = false;
};

}  // namespace esteira::station
