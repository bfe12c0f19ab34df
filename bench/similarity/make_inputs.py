#!/usr/bin/env python3
"""Writes the benchmark inputs into the folder given as argument:
article_{a,b}.txt  a 5000-character Chinese article and a rewrite of it,
unrelated_{a,b}.txt two unrelated 5000-character Chinese texts,
few_{a,b}.txt       a 5000-character text over 5 characters and an edited copy.
The Chinese texts come from a character-level Markov chain trained on the
test article, so their character frequencies look like real prose."""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "tests", "fixtures", "similarity")
LENGTH = 5000


def corpus():
    text = ""
    for name in ("article_source.txt", "article_rewrite.txt"):
        with open(os.path.join(CORPUS, name), encoding="utf-8") as f:
            text += f.read()
    return text.replace("\n", "")


def chain(text):
    model = {}
    for i in range(len(text) - 2):
        model.setdefault(text[i:i + 2], []).append(text[i + 2])
    return model


def generate(model, rng, length):
    key = rng.choice(sorted(model))
    out = list(key)
    while len(out) < length:
        nexts = model.get("".join(out[-2:]))
        if not nexts:
            key = rng.choice(sorted(model))
            out.extend(key)
            continue
        out.append(rng.choice(nexts))
    return "".join(out[:length])


def rewrite(text, model, rng):
    """Swaps clauses, replaces and inserts characters the way a rewriter does."""
    sentences = text.split("。")
    out = []
    for s in sentences:
        clauses = s.split("，")
        if len(clauses) > 2 and rng.random() < 0.3:
            i = rng.randrange(len(clauses) - 1)
            clauses[i], clauses[i + 1] = clauses[i + 1], clauses[i]
        out.append("，".join(clauses))
    chars = list("。".join(out))
    pool = [c for c in text if c not in "，。"]
    result = []
    for c in chars:
        r = rng.random()
        if r < 0.06:
            result.append(rng.choice(pool))
        elif r < 0.08:
            result.append(c)
            result.append(rng.choice(pool))
        elif r < 0.10:
            pass
        else:
            result.append(c)
    text = "".join(result)
    while len(text) < LENGTH:
        text += rng.choice(pool)
    return text[:LENGTH]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261224)
    model = chain(corpus())
    article = generate(model, rng, LENGTH)
    pairs = {
        "article": (article, rewrite(article, model, rng)),
        "unrelated": (generate(model, random.Random(1), LENGTH), generate(model, random.Random(2), LENGTH)),
    }
    few = "".join(rng.choice("的是在了和") for _ in range(LENGTH))
    edited = list(few)
    for _ in range(300):
        edited[rng.randrange(LENGTH)] = rng.choice("的是在了和")
    pairs["few"] = (few, "".join(edited))
    for name, (a, b) in pairs.items():
        for side, text in (("a", a), ("b", b)):
            with open(os.path.join(folder, "%s_%s.txt" % (name, side)), "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
