#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "station/contadores/contadores_linha.h"

namespace esteira::db {
class Connection;
class DatabaseError;
}  // namespace esteira::db

// What the plant's panel shows, read from the database only: the company's automated lines, the
// day's counters of each, and the rows the stations keep current about themselves (running since,
// open alarm, last label, last news). Plain values and functions over a connection.
namespace esteira::painel {

// A station's row older than this belongs to a station that is gone.
inline constexpr int kSemNoticiaSegundos = 90;
// The rejection codes a tile shows.
inline constexpr int kCodigosPrincipais = 3;
// The records the line's page shows.
inline constexpr int kRegistrosDetalhe = 50;

// One station's row of kesto_pcp.estado_linha_automatizada.
struct EstadoEstacao {
    QString estacao;
    bool executando = false;
    QDateTime desde;
    QString alarme;  // empty when none is open
    QDateTime alarmeDesde;
    QByteArray ultimaEtiqueta;  // ZPL
    QString ultimaEtiquetaCaixa;
    QDateTime ultimaEtiquetaEm;
    QDateTime atualizadoEm;
    bool semNoticia = false;  // atualizadoEm older than kSemNoticiaSegundos
};

enum class Situacao {
    SemEstacao,  // no station has ever kept a row for the line
    Executando,  // at least one station with news runs it
    Parada,      // the stations with news have stopped it
    SemNoticia,  // every station's row is stale
};

// What a line's stations say together.
struct ResumoLinha {
    Situacao situacao = Situacao::SemEstacao;
    // Executando: since the first running station started; Parada: since the last one stopped;
    // SemNoticia: the last news of any station.
    QDateTime desde;
    // The oldest alarm still open among the stations with news.
    QString alarme;
    QDateTime alarmeDesde;
    QString alarmeEstacao;
    int estacaoEtiqueta = -1;  // index of the station with the newest label; -1 when none
};

ResumoLinha ResumirEstacoes(const QList<EstadoEstacao>& estacoes);

struct LinhaPainel {
    qint64 id = 0;
    QString descricao;
    QString fornecedor;
    QList<EstadoEstacao> estacoes;  // by name
    ResumoLinha resumo;
    station::ContadoresLinha contadores;
};

// One refresh round: the server's clock and every automated active line of the company, ordered
// by description, with its counters for the clock's day.
struct Quadro {
    QDateTime agora;
    QList<LinhaPainel> linhas;
};

Quadro LerQuadro(db::Connection& conexao, qint64 empresa);
// The same round for a given server time (benchmarks over a history of earlier days).
Quadro LerQuadro(db::Connection& conexao, qint64 empresa, const QDateTime& agora);

// One record of the line's page, as the station's grid shows it.
struct RegistroPainel {
    QStringList celulas;  // in the grid's column order
    QString cor;          // "#rrggbb" of the row's error code; empty for the default colour
};

struct DetalheLinha {
    qint64 id = 0;
    QString descricao;
    QDateTime agora;
    QStringList colunas;
    QList<RegistroPainel> registros;  // newest first, at most kRegistrosDetalhe
    station::ContadoresLinha contadores;
};

// The page of one automated active line of the company; id 0 when the company has no such line.
DetalheLinha LerDetalhe(db::Connection& conexao, qint64 empresa, qint64 idLinha);

// What a page says of a failed reading: "Banco de dados inacessível" while the database cannot
// be reached, "Erro ao ler o banco de dados" otherwise (the detail goes to the log only: the page
// is open to whoever reaches the panel).
QString TextoFalhaBanco(const db::DatabaseError& erro, const db::Connection& conexao);

}  // namespace esteira::painel
