#!/usr/bin/env python3
"""The controller port under load: one headless station on the demo's Torfresma line (line 3, an
embedded demo database of its own, a label printer sink), run under a file-descriptor limit, and
three loads against its port, all on loopback and bounded in count and time:

- held: --conexoes connections opened and held at once (the station keeps at most its
  [torfresma] maximoConexoes), then one real reading on a new connection;
- cycles: --ciclos connect/close cycles, then one real reading;
- burst: --rajada good readings in one send on one connection.

Before and after each load it prints the station's open file descriptors and resident memory
(/proc/<pid>), and checks that every real reading got its reply and that the burst got one reply
per reading and one event row per reading in the database.

    portas.py --build <build folder> [--nofile 256] [--conexoes 300] [--ciclos 3000]
              [--rajada 80]
"""
import argparse
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time


def medir(pid):
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    with open(f"/proc/{pid}/status") as f:
        rss = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
    return fds, rss


def porta_livre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def respostas(sock, n, prazo):
    """Reads until n replies (lines starting with 200 or 400) came or the time is up."""
    sock.settimeout(0.5)
    dados, fim = b"", time.monotonic() + prazo
    while time.monotonic() < fim:
        achadas = re.findall(rb"(?:200|400): ", dados)
        if len(achadas) >= n:
            break
        try:
            parte = sock.recv(65536)
        except socket.timeout:
            continue
        if not parte:
            break
        dados += parte
    return len(re.findall(rb"(?:200|400): ", dados))


def leitura(caixa):
    codigo, gramas = caixa.split()[:2]
    return f"{codigo}{gramas}g".encode()


def uma_leitura(porta, caixa):
    with socket.create_connection(("127.0.0.1", porta), timeout=5) as s:
        s.sendall(leitura(caixa))
        return respostas(s, 1, 15)


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("--build", required=True)
    a.add_argument("--nofile", type=int, default=256)
    a.add_argument("--conexoes", type=int, default=300)
    a.add_argument("--ciclos", type=int, default=3000)
    a.add_argument("--rajada", type=int, default=80)
    o = a.parse_args()
    binario = os.path.join(os.path.abspath(o.build), "bin")
    pasta = tempfile.mkdtemp(prefix="esteira-portas.")
    banco = f"sqlite:{pasta}/banco"
    db = lambda *args: subprocess.run([f"{binario}/esteira-db", *args, "--database", banco],
                                      check=True, capture_output=True, text=True).stdout
    db("init", "--demo")
    impressora = subprocess.Popen([f"{binario}/esteira-sim", "impressora", "--port", "0",
                                   "--dir", f"{pasta}/etiquetas"], stdout=subprocess.PIPE,
                                  stdin=subprocess.PIPE, text=True)
    pronta = impressora.stdout.readline()
    db("perifericos", "--impressora",
       "tcp://127.0.0.1:" + re.search(r" port (\d+)", pronta).group(1))
    porta = porta_livre()
    db("perifericos", "--linha", "3", "--porta", str(porta))
    caixas = db("caixas", "--linha", "3", "--quantidade", str(o.rajada + 3)).splitlines()
    ambiente = dict(os.environ, ESTEIRA_CONFIG=f"{pasta}/esteira.ini", QT_QPA_PLATFORM="offscreen")
    open(ambiente["ESTEIRA_CONFIG"], "w").close()
    estacao = subprocess.Popen(
        ["prlimit", f"--nofile={o.nofile}:{o.nofile}", "--", f"{binario}/esteira-host",
         "--database", banco, "--headless", "--line", "3", "--start"],
        env=ambiente, stdout=open(f"{pasta}/estacao.log", "w"), stderr=subprocess.STDOUT)
    falhas = 0
    try:
        for _ in range(300):
            try:
                socket.create_connection(("127.0.0.1", porta), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        time.sleep(1)
        print(f"limite de descritores {o.nofile}; fds e memória residente (KiB) da estação")
        print(f"{'carga':<34}{'fds antes':>10}{'fds depois':>11}{'RSS antes':>11}"
              f"{'RSS depois':>11}  resultado")

        def linha(nome, antes, resultado, ok):
            nonlocal falhas
            time.sleep(1)  # the station closes its side of the connections the load closed
            depois = medir(estacao.pid)
            falhas += not ok
            print(f"{nome:<34}{antes[0]:>10}{depois[0]:>11}{antes[1]:>11}{depois[1]:>11}  "
                  f"{resultado}{'' if ok else '  FALHOU'}")

        antes = medir(estacao.pid)
        abertas = []
        for _ in range(o.conexoes):
            try:
                abertas.append(socket.create_connection(("127.0.0.1", porta), timeout=2))
            except OSError:
                pass
        time.sleep(1)
        n = uma_leitura(porta, caixas[0])
        for s in abertas:
            s.close()
        linha(f"{o.conexoes} conexões presas + 1 leitura", antes, f"{n}/1 resposta", n == 1)

        antes = medir(estacao.pid)
        inicio = time.monotonic()
        for _ in range(o.ciclos):
            socket.create_connection(("127.0.0.1", porta), timeout=2).close()
        segundos = time.monotonic() - inicio
        n = uma_leitura(porta, caixas[1])
        linha(f"{o.ciclos} ciclos em {segundos:.1f} s + 1 leitura", antes, f"{n}/1 resposta",
              n == 1)

        antes = medir(estacao.pid)
        rajada = caixas[2:2 + o.rajada]
        with socket.create_connection(("127.0.0.1", porta), timeout=5) as s:
            s.sendall(b"".join(leitura(c) for c in rajada))
            n = respostas(s, len(rajada), 60 + 3 * len(rajada))
        pre = tuple(int(c.split()[0][9:19]) for c in rajada)
        with sqlite3.connect(f"{pasta}/banco/kesto_pcp.db") as c:
            marcas = ",".join("?" * len(pre))
            eventos = c.execute(
                "select count(*) from producao_automatica where id_pre_etiqueta in "
                f"({marcas})", pre).fetchone()[0]
        linha(f"rajada de {len(rajada)} leituras", antes,
              f"{n}/{len(rajada)} respostas, {eventos} eventos",
              n == len(rajada) and eventos == len(rajada))
    finally:
        estacao.send_signal(2)
        try:
            estacao.wait(30)
        except subprocess.TimeoutExpired:
            estacao.kill()
        impressora.kill()
    print(f"pasta: {pasta}")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
