"""quorix_array.roots on complex coefficients against numpy, one thread: one random complex polynomial per call
against numpy.roots (degrees 2 to 1000), and a batch against numpy.linalg.eigvals on the stacked complex
companion matrices (degrees 2 to 20). Best of three timings; prints the ratio quorix / numpy.

    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 \\
        .venv/bin/python bench/complex_speed.py
"""

import timeit

import numpy as np

import quorix_array


def best(function, number):
    return min(timeit.repeat(function, number=number, repeat=3)) / number


def main():
    rng = np.random.default_rng(5)
    print("one call: degree, quorix_array.roots us, numpy.roots us, ratio")
    for degree in [2, 5, 10, 20, 50, 100, 1000]:
        c = rng.standard_normal(degree + 1) + 1j * rng.standard_normal(degree + 1)
        number = 3 if degree == 1000 else 200
        ours = best(lambda: quorix_array.roots(c, threads=1), number)
        theirs = best(lambda: np.roots(c), number)
        print(f"{degree:5d} {ours * 1e6:12.1f} {theirs * 1e6:12.1f} {ours / theirs:7.3f}")
    print("batch of 2000, threads=1: degree, quorix_array.roots us/row, eigvals us/row, ratio")
    rows = 2000
    for degree in [2, 4, 6, 10, 20]:
        c = rng.standard_normal((rows, degree + 1)) + 1j * rng.standard_normal((rows, degree + 1))
        companion = np.zeros((rows, degree, degree), complex)
        companion[:, 0, :] = -c[:, 1:] / c[:, :1]
        companion[:, np.arange(1, degree), np.arange(degree - 1)] = 1
        ours = best(lambda: quorix_array.roots(c, threads=1), 1) / rows
        theirs = best(lambda: np.linalg.eigvals(companion), 1) / rows
        print(f"{degree:5d} {ours * 1e6:12.2f} {theirs * 1e6:12.2f} {ours / theirs:7.3f}")


if __name__ == "__main__":
    main()
