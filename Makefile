# make run  - install what is missing, build, and start the program in run/
# make test - install what is missing, build, and run every test
# make clean - remove what the builds made; run/ is the user's and stays
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: deps build run test sanitize fuzz clean

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/prepare-run.sh $(BUILD) run
	cd run && ../$(BUILD)/shell/tavrino

test: build
	bash scripts/ctest.sh $(BUILD) $(JOBS)

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRINO_SANITIZE=ON -DTAVRINO_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	bash scripts/ctest.sh build-asan $(JOBS)

fuzz: deps
	bash fuzz/run.sh 60

clean:
	rm -rf build build-asan build-fuzz
