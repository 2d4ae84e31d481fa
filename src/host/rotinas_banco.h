#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>
#include <optional>

namespace esteira::db {
class Connection;
}

// Small recurring database questions. Each routine runs one statement on the shared connection
// Data_Base through a query of its own, released before it returns (also on failure). Table,
// column and condition texts are always fixed texts of the calling code; outside input reaches
// the statements only as bound values.
namespace esteira::host {

// Upper-case company name; "<Todas>" for 0 or less; "" for an unknown company.
QString NomeEmpresa(double codigoEmpresa);
// The current company's logo, or none when missing, unreadable or on any failure.
std::optional<QImage> LogotipoEmpresa();
QString UsuarioAtual();
QVariant EmpresaAtual();  // integer
QDateTime DataServidor();
// Raises "Sequence <name> não existe!" on any failure.
double ProximoValorSequencia(const QString& nomeSequencia);
// First column of the first row of "SELECT coluna FROM tabela WHERE chave = :1 [AND (condicao)]",
// the key bound as text; null when no row.
QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                    const QVariant& valorChave, const QString& condicao = {});
QVariant ValorConfiguracao(const QString& coluna);  // null when the table has no row
void LimpaClausulaIn(int chave);
// Raises "Tipo de dado inválido!" for values other than small integers, integers, floats,
// bytes, dates and texts.
void InsereClausulaIn(int chave, const QVariant& valor);
// The workstation name every workstation parameter is keyed by (upper case).
QString NomeTerminal();
void MarcaUsoLayout(const QString& banco, double idLayout);
// The same stamp on connection, inside whatever unit it has open.
void MarcaUsoLayout(db::Connection& conexao, double idLayout);
QString HexParaTextoUnicode(const QByteArray& texto);

}  // namespace esteira::host
