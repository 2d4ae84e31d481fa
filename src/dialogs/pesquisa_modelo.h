#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <vector>

#include "db/result_set.h"

namespace esteira::dialogs::pesquisa {

// The fetched rows of a search as the grid shows them: an optional tick column ("SEL") first,
// then the chosen data columns; rows whose active column is 0 drawn in red when asked.
class ModeloPesquisa : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloPesquisa(QObject* parent = nullptr);

    // Shows the result. colunas: indexes into the result's columns, in grid order. colunaSel and
    // colunaAtivo: result column of the initial ticks and of the active flag (-1: none).
    void definir(db::ResultSet resultado, QList<int> colunas, bool comSelecao, int colunaSel,
                 int colunaAtivo, bool colorirInativos);
    void limpar();

    const db::ResultSet& resultado() const { return resultado_; }
    qsizetype linhas() const { return qsizetype(resultado_.rows.size()); }
    // Result column shown in grid column 'coluna' (-1 for the tick column).
    int colunaResultado(int coluna) const;

    bool marcada(int linha) const;
    void marcar(int linha, bool valor);
    void marcarTodas();
    void desmarcarTodas();
    void inverterMarcas();
    QList<int> linhasMarcadas() const;
    bool inativa(int linha) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void avisarMarcas();

    db::ResultSet resultado_;
    QList<int> colunas_;
    std::vector<bool> marcas_;
    bool comSelecao_ = false;
    int colunaAtivo_ = -1;
    bool colorirInativos_ = false;
};

}  // namespace esteira::dialogs::pesquisa
