"""gzpeek's data line, made and read in one place for the benchmarks."""

LABEL = b'Data: "'
CLOSE = b'"\n'


def data_line(data, text_mode=False):
    """The line gzpeek writes for the decoded bytes data; text_mode: as Windows'
    text-mode standard output writes it, each newline as CR LF."""
    line = LABEL + data + CLOSE
    return line.replace(b"\n", b"\r\n") if text_mode else line


def shown_data(output, text_mode=False):
    """The decoded bytes of a data line that gzpeek wrote; fails on anything else."""
    if text_mode:
        assert b"\n" not in output.replace(b"\r\n", b""), output[:40]
        output = output.replace(b"\r\n", b"\n")
    assert output.startswith(LABEL) and output.endswith(CLOSE), output[:40]
    return output[len(LABEL):-len(CLOSE)]
