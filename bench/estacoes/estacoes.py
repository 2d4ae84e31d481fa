#!/usr/bin/env python3
"""Stations on one PostgreSQL server, each a process of its own (esteira-host --headless, its own
connection) running its own Torfresma line, fed by its own esteira-sim torfresma from the line's
unused pre-labels (esteira-db caixas), with one label printer sink for all. Measures each box from
the reading sent to the station's reply, then checks the database: every reading sent has one
reply and one event, and no pre-label has two recorded boxes.

    estacoes.py --build <build folder> --pg <server URI> [--estacoes 1,20] [--segundos 60]
                [--periodo-ms 1000] [--lotes op|produto|sem] [--em-fase]
                [--memoria [--caixas <n>]]

--estacoes: the station counts to run, one after the other (the ratio is the last over the
first). --memoria: one station, --caixas boxes (or as many as --segundos allows), each sent when the last
one's reply came (or every --periodo-ms), its resident memory sampled every second from
/proc/<pid>/status.

The feeders start a fraction of the period apart (station i at i/n of it), as independent lines
are not in step; --em-fase sends every station's box of a second at the same moment (the worst
burst).
--lotes: how the lines' destination (the demo's CHINA) files boxes into separation lots. "op"
(default, as the demo): lots controlled by order, so the lines' boxes of one product, each line
with its own order, fill one lot an order side by side; "produto": one lot of the product a date
shared by every line (no order control); "sem": no separation lots. Each run prints the lots its
boxes were filed into and the lots per 1 000 boxes.

The database (esteira_bench_estacoes) is created anew on each run, with the demo plant and lines
101 on (copies of line 3, linhas.sql), each run on lines of its own.
"""
import argparse
import os
import queue
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
BANCO = "esteira_bench_estacoes"
PAUSA_CONFIRMACAO_MS = 800  # the station's weighing confirmation panel, on each recorded box


def com_banco(uri, nome):
    """The server URI with another database name."""
    base, _, consulta = uri.partition("?")
    esquema, _, resto = base.partition("://")
    servidor = resto.split("/", 1)[0]
    return f"{esquema}://{servidor}/{nome}" + (f"?{consulta}" if consulta else "")


def psql(uri, *args, entrada=None):
    return subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", uri, *args],
                          input=entrada, capture_output=True, text=True, check=True).stdout


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def escutando(porta):
    saida = subprocess.run(["ss", "-Hltn", f"sport = :{porta}"], capture_output=True, text=True)
    return bool(saida.stdout.strip())


def vm_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for linha in f:
            if linha.startswith("VmRSS:"):
                return int(linha.split()[1])
    return 0


class Simulador:
    """esteira-sim torfresma of one line: its control connection and its replies, timed."""

    def __init__(self, programa, porta, log):
        # --reconnect: connects again when the station closes the connection (its periodic
        # restart), as a controller does.
        self.proc = subprocess.Popen([programa, "torfresma", "--port", str(porta), "--control",
                                      "0", "--reconnect"], stdout=subprocess.PIPE, stderr=log,
                                     text=True, encoding="latin-1")
        self.respostas = queue.Queue()
        self.conectado = threading.Event()
        self.conexoes = 0  # connections made so far
        pronto = self.proc.stdout.readline()
        m = re.search(r"control (\d+)", pronto)
        if not m:
            raise RuntimeError(f"simulador não iniciou: {pronto!r}")
        self.controle = socket.create_connection(("127.0.0.1", int(m.group(1))))
        self.leitura = self.controle.makefile("r", encoding="latin-1")
        threading.Thread(target=self._ler, daemon=True).start()

    def _ler(self):
        for linha in self.proc.stdout:
            agora = time.monotonic()
            if linha.startswith("connected"):
                self.conexoes += 1
                self.conectado.set()
            elif linha.startswith("disconnected"):
                self.conectado.clear()
            elif linha.startswith("recv"):
                # Replies carry no line end: two in one read are two replies.
                for resposta in re.findall(r"[24]00: ", linha):
                    self.respostas.put((agora, resposta))

    def comando(self, texto):
        self.controle.sendall((texto + "\n").encode("latin-1"))
        return self.leitura.readline().strip()

    def parar(self):
        try:
            self.comando("quit")
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Estacao:
    def __init__(self, args, uri, linha, pasta):
        self.linha = linha
        self.porta = porta_livre()
        psql(uri, "-c", f"UPDATE kesto_pcp.linha_producao SET host_automatizacao = '127.0.0.1', "
                        f"port_automatizacao = {self.porta} WHERE id_linha_producao = {linha}")
        caixas = subprocess.run(
            [os.path.join(args.bin, "esteira-db"), "caixas", "--database", uri, "--linha",
             str(linha), "--quantidade", str(args.caixas_por_estacao)],
            capture_output=True, text=True, check=True).stdout.split("\n")
        self.caixas = [c.split()[:2] for c in caixas if c.strip()]
        self.log = open(os.path.join(pasta, f"estacao-{linha}.log"), "w")
        self.host = subprocess.Popen(
            [os.path.join(args.bin, "esteira-host"), "--database", uri, "--headless", "--line",
             str(linha), "--start"], stdout=self.log, stderr=subprocess.STDOUT)
        self.sim = None
        self.tempos = []
        self.enviadas = []
        self.cpu_ms = 0.0  # the station process's CPU time, from its start to its stop

    def conectar(self, args, pasta):
        limite = time.monotonic() + 120
        while not escutando(self.porta):
            if self.host.poll() is not None or time.monotonic() > limite:
                raise RuntimeError(f"a estação da linha {self.linha} não abriu a porta")
            time.sleep(0.2)
        self.sim = Simulador(os.path.join(args.bin, "esteira-sim"), self.porta, self.log)
        if not self.sim.conectado.wait(30):
            raise RuntimeError(f"o simulador da linha {self.linha} não conectou")

    def alimentar(self, inicio, fim, periodo, quantidade):
        """Boxes every period from inicio until fim (or quantidade boxes, each after the last
        reply when periodo is 0); each box's time is to its reply."""
        proxima = inicio
        for codigo, gramas in self.caixas[:quantidade]:
            if periodo > 0:
                time.sleep(max(0.0, proxima - time.monotonic()))
                proxima += periodo
            if time.monotonic() >= fim:
                break
            enviada = time.monotonic()
            chegada = self.enviar(codigo, gramas)
            if chegada is None:
                continue
            self.tempos.append((chegada - enviada) * 1000)

    def enviar(self, codigo, gramas, prazo=30):
        """Sends the box and waits for its reply. A box left without one when the connection
        closed is sent again once the simulator has connected again, as a controller sends a
        reading it has no reply for. The reply's arrival, or None after prazo seconds."""
        limite = time.monotonic() + prazo
        contada = False
        while (time.monotonic() < limite and
               self.sim.conectado.wait(max(0.0, limite - time.monotonic()))):
            conexao = self.sim.conexoes
            if not self.sim.comando(f"box {codigo} {gramas}").startswith("ok"):
                time.sleep(0.05)  # closed meanwhile: wait for the next connection
                continue
            if not contada:
                self.enviadas.append(codigo)
                contada = True
            while time.monotonic() < limite:
                try:
                    chegada, _ = self.sim.respostas.get(timeout=0.2)
                    return chegada
                except queue.Empty:
                    if self.sim.conexoes != conexao or not self.sim.conectado.is_set():
                        break
        return None

    def parar(self):
        if self.host.poll() is None:
            with open(f"/proc/{self.host.pid}/stat") as f:
                campos = f.read().rsplit(")", 1)[1].split()
            # utime and stime, fields 14 and 15 of the whole line, in clock ticks.
            self.cpu_ms = (int(campos[11]) + int(campos[12])) * 1000 / os.sysconf("SC_CLK_TCK")
            self.host.send_signal(signal.SIGINT)
            try:
                self.host.wait(20)
            except subprocess.TimeoutExpired:
                self.host.kill()
                self.host.wait()
        if self.sim:
            self.sim.parar()
        self.log.close()


def conferir(uri, estacoes):
    """Lost and duplicated boxes, from the database."""
    linhas = ",".join(str(e.linha) for e in estacoes)
    eventos = dict(
        l.split("|") for l in psql(
            uri, "-c", "SELECT id_linha_producao, COUNT(*) FROM kesto_pcp.producao_automatica "
                       f"WHERE id_linha_producao IN ({linhas}) GROUP BY 1").split())
    perdidas = 0
    sem_resposta = 0
    for e in estacoes:
        perdidas += max(0, len(e.enviadas) - int(eventos.get(str(e.linha), 0)))
        sem_resposta += len(e.enviadas) - len(e.tempos)
    a_mais = sum(int(v) for v in eventos.values()) - sum(len(e.enviadas) for e in estacoes)
    duplicadas = int(psql(
        uri, "-c", "SELECT COUNT(*) FROM (SELECT id_pre_etiqueta FROM "
                   "kesto_pcp.producao_automatica WHERE id_lote_entrada IS NOT NULL AND "
                   f"id_linha_producao IN ({linhas}) GROUP BY id_pre_etiqueta "
                   "HAVING COUNT(*) > 1) d").strip())
    gravadas = int(psql(
        uri, "-c", "SELECT COUNT(*) FROM kesto_pcp.producao_automatica WHERE id_lote_entrada "
                   f"IS NOT NULL AND id_linha_producao IN ({linhas})").strip())
    # Separation lots the run's boxes were filed into, and those boxes.
    lotes, filadas = (int(v) for v in psql(
        uri, "-c", "SELECT COUNT(DISTINCT id_lote_separacao), COUNT(id_lote_separacao) FROM "
                   f"kesto_pcp.pre_etiqueta WHERE id_linha_producao IN ({linhas})").split("|"))
    return perdidas, max(0, a_mais), sem_resposta, duplicadas, gravadas, lotes, filadas


def percentil(valores, p):
    if not valores:
        return float("nan")
    ordenados = sorted(valores)
    return ordenados[min(len(ordenados) - 1, int(p / 100 * len(ordenados)))]


def rodada(args, uri, n, primeira, pasta):
    estacoes = []
    amostras = []
    try:
        for i in range(n):
            estacoes.append(Estacao(args, uri, primeira + i, pasta))
        for e in estacoes:
            e.conectar(args, pasta)
        print(f"{n} estação(ões) conectadas", file=sys.stderr)
        inicio = time.monotonic() + 1
        fim = inicio + (args.segundos or 10**9)
        quantidade = args.caixas if args.memoria else len(estacoes[0].caixas)
        periodo = args.periodo_ms / 1000
        # Independent lines are not in step: each feeder starts its period a fraction later
        # than the one before, unless --em-fase asks for every box of a second at once.
        passo = 0 if args.em_fase else periodo / n
        threads = [threading.Thread(target=e.alimentar,
                                    args=(inicio + i * passo, fim, periodo, quantidade))
                   for i, e in enumerate(estacoes)]
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            if args.memoria:
                amostras.append((time.monotonic() - inicio, len(estacoes[0].tempos),
                                 vm_rss_kb(estacoes[0].host.pid)))
            threads[0].join(1.0 if args.memoria else 0.2)
        if args.memoria:
            amostras.append((time.monotonic() - inicio, len(estacoes[0].tempos),
                             vm_rss_kb(estacoes[0].host.pid)))
    finally:
        for e in estacoes:
            e.parar()
    tempos = [t for e in estacoes for t in e.tempos]
    perdidas, a_mais, sem_resposta, duplicadas, gravadas, lotes, filadas = conferir(uri, estacoes)
    enviadas = sum(len(e.enviadas) for e in estacoes)
    # A recorded box's reply waits for the station's weighing confirmation, shown for a fixed
    # PAUSA_CONFIRMACAO_MS: the rest is the work the stations share the server for.
    trabalho = [t - PAUSA_CONFIRMACAO_MS for t in tempos]
    print(f"estacoes={n} caixas={enviadas} respostas={len(tempos)} gravadas={gravadas} "
          f"trabalho_media_ms={statistics.fmean(trabalho) if trabalho else float('nan'):.1f} "
          f"trabalho_p95_ms={percentil(trabalho, 95):.1f} "
          f"cpu_estacao_ms_por_caixa={sum(e.cpu_ms for e in estacoes) / max(enviadas, 1):.1f} "
          f"media_ms={statistics.fmean(tempos) if tempos else float('nan'):.1f} "
          f"p50_ms={percentil(tempos, 50):.1f} p95_ms={percentil(tempos, 95):.1f} "
          f"max_ms={max(tempos, default=float('nan')):.1f} perdidas={perdidas} "
          f"eventos_a_mais={a_mais} sem_resposta={sem_resposta} duplicadas={duplicadas} "
          f"lotes={lotes} lotes_por_1000_caixas={lotes * 1000 / max(filadas, 1):.1f}",
          flush=True)
    return trabalho, amostras


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", required=True)
    p.add_argument("--pg", required=True, help="URI libpq do servidor (banco postgres)")
    p.add_argument("--estacoes", default="1,20")
    p.add_argument("--segundos", type=float, help="padrão 60; --memoria: até a última caixa")
    p.add_argument("--periodo-ms", type=float, default=1000)
    p.add_argument("--memoria", action="store_true")
    p.add_argument("--lotes", choices=["op", "produto", "sem"], default="op")
    p.add_argument("--em-fase", action="store_true")
    p.add_argument("--caixas", type=int, default=10000)
    args = p.parse_args()
    args.bin = os.path.join(os.path.abspath(args.build), "bin")
    if args.segundos is None and not args.memoria:
        args.segundos = 60
    contagens = [1] if args.memoria else [int(n) for n in args.estacoes.split(",")]
    args.caixas_por_estacao = (args.caixas if args.memoria else
                               int(args.segundos * 1000 / max(args.periodo_ms, 1)) + 10)

    # As esteira-host runs on a plant computer: the zone file named once.
    os.environ.setdefault("TZ", ":/etc/localtime")
    os.environ.pop("ClientName", None)
    uri = com_banco(args.pg, BANCO)
    pasta = tempfile.mkdtemp(prefix="esteira-bench-estacoes.")
    impressora = None
    try:
        psql(args.pg, "-c", f"DROP DATABASE IF EXISTS {BANCO} WITH (FORCE)")
        psql(args.pg, "-c", f"CREATE DATABASE {BANCO}")
        subprocess.run([os.path.join(args.bin, "esteira-db"), "init", "--database", uri,
                        "--demo"], check=True, capture_output=True)
        with open(os.path.join(AQUI, "linhas.sql")) as f:
            psql(uri, "-v", f"n={sum(contagens)}", entrada=f.read())
        lotes = {"op": (1, 1), "produto": (1, 0), "sem": (0, 0)}[args.lotes]
        psql(uri, "-c", "UPDATE kesto_pec.destino_abate SET utiliza_separacao_lote = "
             f"{lotes[0]}, controle_lote_por_op = {lotes[1]} WHERE id_destino_abate = 3")
        impressora = subprocess.Popen(
            [os.path.join(args.bin, "esteira-sim"), "impressora", "--port", "0", "--dir",
             os.path.join(pasta, "etiquetas")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        porta = re.search(r"port (\d+)", impressora.stdout.readline()).group(1)
        threading.Thread(target=lambda: [None for _ in impressora.stdout], daemon=True).start()
        subprocess.run([os.path.join(args.bin, "esteira-db"), "perifericos", "--database", uri,
                        "--impressora", f"tcp://127.0.0.1:{porta}"], check=True)
        resultados = {}
        primeira = 101  # each run on lines of its own, so that its events are its own
        for n in contagens:
            resultados[n], amostras = rodada(args, uri, n, primeira, pasta)
            primeira += n
        if args.memoria:
            print("segundos caixas rss_kb")
            for s, c, kb in amostras:
                print(f"{s:.0f} {c} {kb}")
            meio = [kb for _, _, kb in amostras[len(amostras) // 2:]]
            print(f"rss_max_mb={max(kb for _, _, kb in amostras) / 1024:.1f} "
                  f"rss_fim_mb={amostras[-1][2] / 1024:.1f} "
                  f"crescimento_segunda_metade_mb={(meio[-1] - meio[0]) / 1024:.1f} "
                  f"razao_meta={max(kb for _, _, kb in amostras) / 1024 / 80:.2f}")
        elif len(contagens) > 1:
            a, b = resultados[contagens[0]], resultados[contagens[-1]]
            if a and b:
                print(f"razao_media={statistics.fmean(b) / statistics.fmean(a):.2f} "
                      f"razao_p95={percentil(b, 95) / percentil(a, 95):.2f} (meta <= 1.5; "
                      f"tempos sem a pausa de confirmação)")
        etiquetas = os.path.join(pasta, "etiquetas")
        print(f"etiquetas={len(os.listdir(etiquetas)) if os.path.isdir(etiquetas) else 0}")
    finally:
        if impressora:
            impressora.stdin.close()
            try:
                impressora.wait(5)
            except subprocess.TimeoutExpired:
                impressora.kill()
        if os.environ.get("ESTEIRA_BENCH_MANTER"):
            print(f"registros em {pasta}", file=sys.stderr)
        else:
            shutil.rmtree(pasta, ignore_errors=True)


if __name__ == "__main__":
    main()
