#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: a few small valid inputs
each, built here from the wire formats (frames get their real CRCs and
sums). Encrypted frames were made with the fuzz targets' channel key; the
SM2 seeds are encrypted by the openssl tool to the targets' fixed key
(made only when missing, as every encryption differs). Run from anywhere;
rewrites tests/fuzz/corpus/."""
import base64
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def h(text):
    return bytes.fromhex("".join(text.split()))


def kermit(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def be16(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def module_frame(body, flag=0):
    """EF 01 FF FF, 00, flag, BE16 length, body, CRC-16/KERMIT of the body."""
    return h("EF01FFFF 00") + bytes([flag]) + be16(len(body)) + body + be16(kermit(body))


def feature_record(marker, kind, length, data, size=30765):
    """A stored feature sample: LE32 marker, device word, 32-byte serial,
    record type, LE32 length, data, zeros up to size."""
    out = (marker.to_bytes(4, "little") + bytes(4) + bytes([0xC1]) * 32 + bytes([kind]) +
           length.to_bytes(4, "little") + data)
    return out + bytes(max(0, size - len(out)))


# Encrypted under the fuzz key: status 00 and reply bytes, SM4-CBC.
ENCRYPTED_BODY = h("ae79ff86fe388bd80d25154781b7a417")


def lock_packet(address, pid, content):
    """EF 01, address, packet id, BE16 length (content + 2), content, sum."""
    head = bytes([pid]) + be16(len(content) + 2) + content
    return h("EF01") + address + head + be16(sum(head) & 0xFFFF)


def lock_module_frame(body):
    """Lock boot loader: EF 01 FF FF 00 00, id 00, BE16 length + 2, body, CRC."""
    return h("EF01FFFF0000 00") + be16(len(body) + 2) + body + be16(kermit(body))


def tagged(payload):
    return b"KRVN\xC0" + be16(len(payload)) + payload


def ccid_message(kind, data, seq, status=0, error=0, chain=0):
    return (bytes([kind]) + len(data).to_bytes(4, "little") + bytes([0, seq, status, error, chain])
            + data)


def sm2_seeds():
    priv = h("3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8")
    oid = h("06082a811ccf5501822d")
    body = h("020101") + b"\x04\x20" + priv + b"\xa0" + bytes([len(oid)]) + oid
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        der_key = os.path.join(tmp, "key.der")
        pem_key = os.path.join(tmp, "key.pem")
        with open(der_key, "wb") as f:
            f.write(b"\x30" + bytes([len(body)]) + body)
        subprocess.run(["openssl", "ec", "-inform", "DER", "-in", der_key, "-out", pem_key],
                       check=True, capture_output=True)
        for name, plain in (("short", b"k"), ("key", bytes(range(16)))):
            msg = os.path.join(tmp, "msg")
            ct = os.path.join(tmp, "ct")
            with open(msg, "wb") as f:
                f.write(plain)
            subprocess.run(["openssl", "pkeyutl", "-encrypt", "-inkey", pem_key, "-in", msg,
                            "-out", ct], check=True, capture_output=True)
            with open(ct, "rb") as f:
                der = f.read()
            seeds["der-" + name] = der
            seeds["raw-" + name] = der_to_raw(der)
    return seeds


def der_to_raw(der):
    """SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2 }."""
    def item(buf, pos):
        pos += 1
        length = buf[pos]
        pos += 1
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(buf[pos:pos + n], "big")
            pos += n
        return buf[pos:pos + length], pos + length
    seq, _ = item(der, 0)
    parts, pos = [], 0
    while pos < len(seq):
        value, pos = item(seq, pos)
        parts.append(value)
    x, y, c3, c2 = parts
    return (int.from_bytes(x, "big").to_bytes(32, "big") + int.from_bytes(y, "big").to_bytes(32, "big")
            + c3 + c2)


def ridge_image(type_index, width, height, period, slope):
    """A sensor image of straight ridges: type selector, size bytes, pixels."""
    import math
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            v = math.sin(2 * math.pi * (x + slope * y) / period)
            pixels.append(int(round(128 + 90 * v)))
    return bytes([type_index, width - 1, height - 1]) + bytes(pixels)


def ewallet_body(body):
    """AES-256-CBC of a whole-block body under the fuzz key (its 16 bytes
    then zeros) and IV, by the openssl tool."""
    key = "0123456789abcdeffedcba9876543210" + "00" * 16
    iv = "000102030405060708090a0b0c0d0e0f"
    return subprocess.run(["openssl", "enc", "-aes-256-cbc", "-nopad", "-K", key, "-iv", iv],
                          input=body, stdout=subprocess.PIPE, check=True).stdout


def corpus():
    plain_frame = module_frame(h("00 0102"))
    enc_frame = module_frame(ENCRYPTED_BODY, flag=1)
    lock_ack = lock_packet(h("FFFFFFFF"), 0x07, h("00 33"))
    lock_data = lock_packet(h("12345678"), 0x02, h("AABB"))
    info_a1 = bytes(range(0x30, 0x50)) + h("0000000F 000003E8 00000001") + bytes(8)
    yield "fuzz_unwrap_wbfkey", {
        "module-plain": tagged(plain_frame),
        "module-encrypted": tagged(enc_frame),
        "apdu": tagged(h("AABB 9000")),
        "apdu-status": tagged(h("AA 9000")),
        "lock-ack": lock_ack,
        "lock-data": lock_data,
    }
    yield "fuzz_unwrap_serial_module", {
        "plain": plain_frame,
        "encrypted": enc_frame,
        "apdu": module_frame(h("00 AABB 9000")),
    }
    yield "fuzz_unwrap_serial_lock", {
        "lock-ack": lock_ack,
        "lock-data": lock_data,
        "loader-frame": lock_module_frame(h("00 0102")),
    }
    yield "fuzz_unwrap_hidkey", {
        "apdu": h("0102 6A82"),
        "status-only": h("9000"),
        "module-plain": plain_frame,
        "module-encrypted": enc_frame,
        "lock": lock_data,
    }
    yield "fuzz_unwrap_msmodule", {
        "plain": plain_frame,
        "encrypted": enc_frame,
        "padded": plain_frame + bytes(20),
    }
    yield "fuzz_unwrap_ccidkey", {
        "apdu": h("0102 9000"),
        "status-only": h("6A82"),
    }
    yield "fuzz_unwrap_ewallet", {
        "apdu": h("0102 9000"),
        "status-only": h("6A82"),
        # Length-prefixed body (00 03 'ABC' + eleven 0B) under the fuzz key.
        "enciphered": ewallet_body(h("0003 414243") + bytes([0x0B] * 11)),
    }
    yield "fuzz_apdu_line_script", {
        "one-line": b"00A4040000\n\n",
        "crlf": b"00a4040000\r\n80E2000003AABBCC\r\n\n",
        "no-final-feed": b"00A4040000\n80E2000000",
    }
    yield "fuzz_unwrap_plain_serial", {
        "ack": h("06"),
        "bytes": h("55AA 0102 0304"),
    }
    yield "fuzz_unwrap_rwb", {
        "status": b"U9000\n",
        "data": b"U0102A0B09000\n",
        "lower": b"U0a0b6a82\n",
    }
    def answer_sector(command, status, body):
        out = bytes([0, 0, 0, command, 0, status]) + be16(len(body)) + body
        out += be16(kermit(out))
        return out + bytes(512 - len(out))
    yield "fuzz_unwrap_sector", {
        "answer": answer_sector(0x05, 0x00, h("0001 02")),
        "apdu": answer_sector(0x00, 0x00, h("CAFE 9000")),
        "idle": h("00D00001") + bytes(508),
        "short": h("0000000500000002"),
    }
    def taveno_reply(tag, status, body):
        out = b"EFAS" + be16(tag) + be16(status) + be16(len(body)) + bytes(2) + body
        check = ~sum(out) & 0xFFFF
        return out[:10] + be16(check) + out[12:]
    yield "fuzz_unwrap_taveno", {
        "apdu": taveno_reply(0, 0, h("0102 9000")),
        "raw": taveno_reply(0, 0, h("A1A2A3")),
        "busy": taveno_reply(0, 4, b""),
        "status-only": taveno_reply(0x1234, 0, h("6983")),
    }
    def table(entries):
        out = bytes(7) + bytes([len(entries)])
        for index, kind, start, size in entries:
            out += index.to_bytes(4, "little") + kind.to_bytes(4, "little")
            out += start.to_bytes(8, "little") + size.to_bytes(8, "little")
        out += bytes(508 - len(out))
        return out + h("F62855AA")
    yield "fuzz_disk_table", {
        "two": table([(0, 1, 0, 2048), (1, 2, 2048, 8192)]),
        "empty": table([]),
        "serial": bytes([7]) + b"FPD0001" + bytes(504),
    }
    def transfers(control, *chunks):
        return bytes([control]) + b"".join(bytes([len(c)]) + c for c in chunks)
    frame_more = b"KRVN\xC1" + be16(6) + plain_frame[:6]
    frame_last = b"KRVN\xC0" + be16(len(plain_frame) - 6) + plain_frame[6:]
    yield "fuzz_wbf_cascade", {
        "single": transfers(0x00, tagged(plain_frame)),
        "single-encrypted": transfers(0x04, tagged(enc_frame)),
        "single-apdu": transfers(0x08, tagged(h("AABB 9000"))),
        "cascade": transfers(0x01, frame_more, frame_last),
        "cascade-interrupt": transfers(0x03, h("01"), frame_more, h("01"), frame_last),
    }
    def reply(body):
        return tagged(module_frame(body))
    yield "fuzz_wbf_device_info", {
        "moc-info-firmware": bytes([0]) + h("00008008") + b"".join(
            bytes([len(c)]) + c for c in [reply(h("00") + info_a1),
                                         reply(b"\x00FW-1.2.3")]),
        "moc-value-product": bytes([0]) + h("00060000") + b"".join(
            bytes([len(c)]) + c for c in [reply(h("00 05")),
                                         reply(h("00 1234") + bytes(62))]),
        "moh-product": bytes([1]) + h("00040000") + bytes([len(reply(h("00 1234") + bytes(62)))])
            + reply(h("00 1234") + bytes(62)),
        "loader-serial": bytes([2]) + h("00000008") + bytes([len(reply(h("00") + info_a1))])
            + reply(h("00") + info_a1),
        "loader2-serial-feature": bytes([3]) + h("00000018") + b"".join(
            bytes([len(c)]) + c for c in [tagged(bytes(range(16)) + h("9000")),
                                         tagged(h("0F000000 9000"))]),
    }
    def hid_report(payload):
        report = b"KRVN\xC0" + be16(len(payload)) + payload
        return report + bytes(64 - len(report))
    yield "fuzz_adapter_read", {
        "hid-module": transfers(0, hid_report(plain_frame)),
        "hid-module-encrypted": transfers(0x80, hid_report(enc_frame)),
        "hid-apdu": transfers(1, hid_report(h("AABB 9000"))),
        "serial-module": bytes([2]) + h("00") + plain_frame,
        "serial-module-encrypted": bytes([0x82]) + enc_frame,
        "serial-lock": bytes([3]) + lock_ack,
        "serial-lock-loader": bytes([4]) + lock_module_frame(h("00 0102")),
        "msmodule": transfers(5, plain_frame + bytes(8)),
        "ccid": transfers(6, h("AABB 9000")),
        "ccid-get-response": transfers(6, h("6102"), h("AABB 9000")),
        "rwb": bytes([7]) + b"U01029000\n",
        "bootrom": bytes([8]) + h("06 0102"),
        "simple": bytes([9]) + h("55AA"),
    }
    yield "fuzz_unwrap_spikey", {
        "apdu": tagged(h("1122 9000")),
        "status-only": tagged(h("6FE4")),
        "raw": tagged(h("010203")),
    }
    yield "fuzz_spikey_read", {
        "apdu-after-noise": bytes([0]) + h("0000") + tagged(h("1122 9000")),
        "raw": bytes([1]) + tagged(h("AABBCC")),
        "broken-tag": bytes([2]) + b"KRV\x00" + tagged(h("9000")),
    }
    yield "fuzz_skf_reply", {
        "cipher": h("00 00000100") + bytes(64) + bytes(32) + h("00000010") + bytes(16),
        "cipher-block": h("01") + bytes(64) + bytes(32) + bytes(16),
        "point": h("02 00000100") + bytes(64) + h("0000002A"),
        "certificate": h("03 00000003 AABBCC"),
        "public-key-rsa": h("04 00000400") + bytes(128) + h("00010001"),
        "rsa-key-pair": bytes([5 | (8 << 3)]) + bytes(2 * 128 + 4 + 5 * 64),
        "app-open": h("06 00000001 0306 0000 0000"),
        "container": h("07 02 00000100 00000000 01 00"),
    }
    def key_reports(*payloads):
        # Each reply in one report, then the trailing report the keys send.
        return b"".join(bytes([64]) + hid_report(p) + bytes([64]) + bytes(64) for p in payloads)
    entry = bytes(range(32))
    yield "fuzz_key_replies", {
        "spi-list": bytes([0x80]) + tagged(h("0003 9000")) + tagged(bytes(32) + h("9000")),
        "spi-enrol-done": bytes([0x81]) + tagged(h("E1 9000")) + tagged(h("0002 9000")),
        "spi-verify": bytes([0x82]) + tagged(h("F1 9000")) + tagged(h("02 9000"))
            + tagged(bytes(32) + h("9000")),
        "fe-list": bytes([0]) + key_reports(h("0005 9000")),
        "fe-image": bytes([1]) + key_reports(h("9000"), h("F1 01 9000"), h("AABBCC 9000"), h("9000")),
        "module-verify": bytes([2]) + key_reports(h("F1 9000"), entry + h("9000")),
        "module-image": bytes([3]) + key_reports(h("02 9000"), bytes(40) + h("9000"),
                                                 bytes(20) + h("9000")),
        "module-template": bytes([4]) + key_reports(h("0102030405 9000")),
        "module-info": bytes([5]) + key_reports(h("01020304 9000"), b"SN012345" + h("9000"),
                                                b"MK-1.0" + h("9000")),
        "hid-serial": bytes([6]) + key_reports(bytes(9) + b"SERIAL01" + bytes(8) + h("9000")),
    }
    yield "fuzz_module_frame", {
        "plain": h("00 00 0102"),
        "encrypted": h("01") + ENCRYPTED_BODY,
    }
    yield "fuzz_module_reply", {
        "info-all": h("FFFFFFFF") + info_a1,
        "value": h("00020000") + h("05"),
        "product": h("00040000") + h("1234") + bytes(62),
        "firmware": h("00008000") + b"FW-1.2.3 build 42",
        "chip": h("00200000") + bytes(range(16)),
    }
    yield "fuzz_feature", {
        "serial-z7": bytes([18, 4]) + h("01 00 0102") + b"0000001" + bytes(9),
        "wbf-lumo": bytes([33, 4]) + h("02 00 0203") + bytes(16),
        "zvq": bytes([61, 4]) + h("03 00 0001") + b"1" * 16,
    }
    yield "fuzz_loader_image", {
        "text": b"0102A0B0\n03040506\n\n",
        "text-nul": b"FF00\n\x00tail",
        "blocks": bytes(i & 0xFF for i in range(4096 + 100)),
    }
    yield "fuzz_ccid_message", {
        "data-block": bytes([3]) + ccid_message(0x80, h("0102 9000"), 3),
        "time-extension": bytes([4]) + ccid_message(0x80, b"", 4, status=0x80, error=1),
        "slot-status": bytes([5]) + ccid_message(0x81, b"", 5, chain=1),
        "slot-change": bytes([0]) + h("50 03"),
    }
    yield "fuzz_base64", {
        "abc": b"QUJD",
        "padded": b"AAEC/w==",
        "with-nul": b"SGVsbG8=\x00",
    }
    yield "fuzz_feature_sample", {
        "index-record": base64.b64encode(feature_record(1, 1, 4, h("00000007"))),
        "index-short": base64.b64encode(feature_record(1, 1, 4, h("00000007"), 49)),
        "template-short": base64.b64encode(feature_record(1, 2, 16, bytes(range(16)), 61)),
    }
    yield "fuzz_sm2_ciphertext", sm2_seeds
    yield "fuzz_algo_enroll_samples", enroll_samples_seeds()
    yield "fuzz_algo_extract_image", {
        "ridges-type29": ridge_image(0, 120, 25, 8, 0.4),
        "ridges-type19": ridge_image(1, 57, 46, 9, -0.7),
        "one-pixel": bytes([0, 0, 0, 77]),
    }
    def lumo_table(entries):
        out = bytes(7) + bytes([len(entries)])
        for first, second, attribute in entries:
            out += first.to_bytes(4, "big") + second.to_bytes(4, "big")
            out += attribute.to_bytes(4, "big") + bytes(16)
        return out + bytes(512 - len(out))
    def module_block(payload):
        return bytes(6) + be16(len(payload)) + payload
    yield "fuzz_lumo_disk_sectors", {
        "table": b"\x00" + lumo_table([(0, 2048, 0x11), (2048, 8192, 0x24)]),
        "disk-info": b"\x01" + h("3412 0200") + b"LUMO-A01LUMO FINGER DISK20260101-0001-XYZ-42",
        "version": b"\x02LUMODISK-v3.07\x00",
        "image": b"\x03" + module_block(bytes(range(16))) + module_block(bytes(32)),
    }
    # Entry selector, then the extraction seeds' layout.
    yield "fuzz_algo_image_entry_points", {
        "enrol-type29": bytes([0]) + ridge_image(0, 120, 25, 8, 0.4),
        "map-type29": bytes([1]) + ridge_image(0, 120, 25, 8, 0.4),
        "swipe-type19": bytes([3]) + ridge_image(1, 57, 46, 9, -0.7),
        "quality-type29": bytes([4]) + ridge_image(0, 120, 25, 7, 0.2),
        "wet-type19": bytes([6]) + ridge_image(1, 57, 46, 9, -0.7),
        "match-halves": bytes([7]) + ridge_image(1, 57, 46, 9, 0.3),
        "burst": bytes([8]) + ridge_image(0, 120, 50, 8, 0.4),
        "one-pixel": bytes([9, 0, 0, 0, 77]),
    }
    yield "fuzz_keypoint_detection", keypoint_seeds()
    yield "fuzz_disk_name", {
        "pair": b"disk&VOL1&x&SERIAL9&12#sda\x00disk&VOL1&x&SERIAL9&13#sda",
        "other": b"disk&A&x&B&-1#\x00disk&C&x&B&1#sdb",
    }
    # Image utilities: width - 1, height - 1, radius, parameter, pixels.
    def image(w, h, radius, param, pixel):
        return bytes([w - 1, h - 1, radius, param]) + bytes(
            pixel(x, y) % 256 for y in range(h) for x in range(w))
    yield "fuzz_image_utilities", {
        "flat": image(8, 8, 2, 10, lambda x, y: 120),
        "ramp": image(16, 12, 3, 77, lambda x, y: x * 16 + y),
        "ridges": image(64, 25, 5, 128, lambda x, y: 128 + (100 if (x + y // 3) % 8 < 4 else -100)),
        "dark-patch": image(40, 20, 3, 40, lambda x, y: 15 if x < 15 else 60 + (x * 37 + y * 11) % 150),
        "one-pixel": image(1, 1, 0, 0, lambda x, y: 5),
    }
    # Host template records: mode byte, then the record block (0), a whole
    # file (1), the plaintext sealed by the target itself (2), or a whole
    # sealed file (3).
    def mohrecord(n, id_length=0):
        block = (2).to_bytes(4, "little") + bytes(212) + id_length.to_bytes(4, "little") + bytes(64)
        return block + n.to_bytes(8, "little") + bytes((i * 7) % 256 for i in range(n))
    yield "fuzz_host_record_file", {
        "block": b"\x00" + mohrecord(40),
        "block-identifier": b"\x00" + mohrecord(3, 64),
        "block-long-length": b"\x00" + mohrecord(8)[:284] + (1 << 40).to_bytes(8, "little"),
        "file-short": b"\x01" + (2).to_bytes(4, "little") + bytes(31),
        "file-plain": b"\x01" + (1).to_bytes(4, "little") + mohrecord(10)[4:],
        "sealed": b"\x02" + mohrecord(24)[4:],
        "whole-sealed": b"\x03" + bytes(range(16)) + bytes(32) + bytes(32),
    }
    # Image-set files: KVFPSET1, sensor type, width, height, fingers,
    # impressions (LE32), seed (LE64), then the images finger by finger.
    def image_set(magic, stype, w, hgt, fingers, impressions, extra=0):
        head = magic + b"".join(v.to_bytes(4, "little") for v in (stype, w, hgt, fingers, impressions))
        count = w * hgt * fingers * impressions
        return head + (7).to_bytes(8, "little") + bytes((i * 13) % 256 for i in range(max(0, count + extra)))
    yield "fuzz_image_set_file", {
        "two-fingers": image_set(b"KVFPSET1", 19, 6, 5, 2, 3),
        "one-image": image_set(b"KVFPSET1", 29, 12, 2, 1, 1),
        "one-short": image_set(b"KVFPSET1", 29, 12, 2, 1, 2, -1),
        "no-images": image_set(b"KVFPSET1", 19, 57, 46, 0, 4),
        "labelled-magic": image_set(b"KVFPLAB1", 19, 4, 4, 1, 1),
    }


def enroll_sample(count, dx=0, dy=0, seed=0):
    """One length-prefixed sample: per keypoint x, y (signed), angle / 2 + 8,
    kind and count, response / 33, descriptor seed."""
    body = b""
    for i in range(count):
        x = (i % 8) * 10 - 35 + dx
        y = (i // 8) * 10 - 25 + dy
        body += bytes([x & 0xFF, y & 0xFF, (i * 37 % 180) + 8, i & 1, 30 + i, (i * 11 + seed) & 0xFF])
    return bytes([len(body)]) + body


def enroll_samples_seeds():
    finger = [enroll_sample(30, d, -d) for d in (0, 2, 4, 1, 3)]
    stranger = enroll_sample(24, seed=101)
    return {
        "plain-type19": bytes([1, 0x21]) + b"".join(finger) + stranger,
        "template-method-type29": bytes([2 | (1 << 2), 0x08]) + b"".join(finger[:3]),
        "swipe-trimmed": bytes([0x80 | (2 << 2), 0x41]) + b"".join(finger) + stranger,
        "area-mode-extra": bytes([(4 << 2) | 0x20, 0x01]) + b"".join(finger[:4]),
    }


def keypoint_seeds():
    """Width, height, flags, border, radius, type, least strength / 4,
    orientation code / 4, then the pixels: spots on a slope, and a ridge
    pattern with a few excluded pixels."""
    import math

    def header(w, h, flags, border=11, radius=9, kind=3, least=0, code=648):
        return bytes([w - 1, h - 1, flags, border, radius, kind, least, code // 4])

    w, h = 48, 40
    spots = bytearray()
    for y in range(h):
        for x in range(w):
            v = 60 + 2 * x
            for bx, by, sign in ((16, 14, 1), (30, 24, -1)):
                v += sign * 90 * math.exp(-((x - bx) ** 2 + (y - by) ** 2) / 8.0)
            spots.append(max(0, min(254, int(round(v)))))
    ridges = bytearray()
    for y in range(h):
        for x in range(w):
            v = 127 + 110 * math.sin(0.7 * x + 0.3 * y + 0.02 * x * y)
            ridges.append(255 if (x, y) in ((20, 20), (21, 20)) else max(0, min(254, int(round(v)))))
    return {
        "spots-scharr": header(w, h, 1) + bytes(spots),
        "ridges-sobel-secondary": header(w, h, 2 | 8, least=100) + bytes(ridges),
        "ridges-scaled-nearest": header(w, h, 0 | 4, border=9, kind=1, code=604) + bytes(ridges),
    }

def main():
    for target, seeds in corpus():
        folder = os.path.join(OUT, target)
        if callable(seeds):
            # Encryption is randomised: seeds already there stay as they are.
            if os.path.isdir(folder):
                continue
            seeds = seeds()
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
