#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (corpus/<target>/) from the answers and settings
the tests use. Run it again after changing a fixture here."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent


def hexbytes(text):
    out = bytearray()
    for word in text.split():
        value, _, count = word.partition('*')
        out += bytes([int(value, 16)]) * int(count or 1)
    return bytes(out)


# Answers as the unit sends them (the same bytes as the exchange tests' table).
STATUS = hexbytes("01 01 02 7f 7f 54 6b fe ff 00 f6 ff 09 00 1d fc 10 27 40 06 ee*7 04")
STATUS_EXTREMES = hexbytes("01 01 02 00 00 ff ff 7f 00 80 22 fc 19 fc 9d ff ff ff fe ff 00*7 04")
CONFIG = hexbytes("01 02 02 40 46 07 57 44 45 46 47 48 49 4a 4b 4c 4d fe ff 50 34 12 53 54 55 56 57 04")
FANS = hexbytes("01 03 02 34 08 40 06 08 07 b6 fe 01 01 02 02 ff ff 04 00 58 02 98 08 a0 a1 a2 a3 04")
LINE1 = hexbytes("01 06 02 4b 6f 6c 64 61 6e 20*10 00 01 02 03 04 05 06 ff 04")
LINE2 = hexbytes("01 07 02 31 38 30 30 4d 48 7a 20 31 32 25 20*13 04")
ACK = hexbytes("01 02 04")


def answer(frame):
    return bytes([len(frame)]) + frame


TIMEOUT, GONE = b"\xf9", b"\xfa"
# Operations: 0 status poll, 1 start-up reads, 2 write 02, 3 write 03, 4 line (number
# byte, length byte, text), 6 blank display, 7 shutdown, 8 raw request (28 bytes), 9 not ready.
packets = {
    "status": b"\x00" + answer(STATUS),
    "status-extremes": b"\x00" + answer(STATUS_EXTREMES),
    "startup": b"\x01" + answer(STATUS) + answer(CONFIG) + answer(FANS) + answer(LINE1)
    + b"\x03" + answer(ACK) + b"\x02" + answer(ACK),
    "lines": b"\x04\x00\x06Koldan" + answer(LINE1) + b"\x04\x01\x0b1800MHz 12%" + answer(LINE2)
    + b"\x06" + answer(ACK) + answer(ACK),
    "lost": b"\x00" + TIMEOUT + b"\x00" + GONE + b"\x00" + answer(STATUS[:27]) + b"\x07" + answer(ACK),
    "raw": b"\x08" + CONFIG + answer(CONFIG) + b"\x02" + answer(ACK) + b"\x09",
}

settings = {
    "typed": "[General]\nFahrenCel=dword:00000001\nParam1Index=dword:00000007\n"
    "Param2Index=dword:00000002\nParam3Index=dword:00000000\nDisplayLine1P=Koldan\n"
    "DisplayLine1S=sz:dword:00000001\nBootIndex=dword:0000001e\n"
    "Warning%20handling%20Index=dword:00000001\nDisplay%20Update%20Interval=dword:00000003\n"
    "Sensor1Warn=dword:fffffff6\nSensor1SDN=dword:00000000\nSensor2=Compressor\n"
    "Sensor2HL=dword:00000001\nSensor2Warn=dword:0000002d\nSensor2SDN=dword:00000037\n",
    "plain": "[General]\nFahrenCel=0\nParam1Index=7\nDisplayLine1P=My text\nSensor2HL=true\n",
    "binary": "[General]\nSensor3=\"N/A\"\nBlob=hex:00,ff,7f,80\nEmpty=hex:\n",
    "damaged": "[General]\nFahrenCel=not a number\nParam1Index=dword:+000000a\n"
    "BootIndex=dword:0x00000a\nBlob=hex: 1\n[General\nbroken",
}

for name, data in packets.items():
    path = here / "corpus" / "packets" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
for name, text in settings.items():
    path = here / "corpus" / "settings" / (name + ".conf")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)

# Log files: the first record the tests write, the same file grown past 103 lines (so that a
# trim keeps records), with a lone CR, a lone LF and no last line end.
first_record = (here.parent / "tests" / "logs" / "fixtures" / "first-record.log").read_bytes()
header, blank, record = first_record.split(b"\r\n")[:3]
logs = {
    "first-record.log": first_record,
    "grown.log": b"\r\n".join([header, blank] + [record] * 102) + b"\r\n",
    "mixed-ends.log": header + b"\r" + blank + b"\n" + record + b"\r\n" + record,
}
for name, data in logs.items():
    path = here / "corpus" / "logs" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)

# The stored reminder date: a date in 2025, "never again" (-1.0),
# and values of a wrong length.
next_remind = {
    "date": struct.pack("<d", 46000.5),
    "never": struct.pack("<d", -1.0),
    "short": struct.pack("<d", 46000.5)[:7],
    "long": struct.pack("<d", 46000.5) + b"\x00",
}
for name, data in next_remind.items():
    path = here / "corpus" / "next_remind" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
